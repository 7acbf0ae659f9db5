#pragma once

#include "media/VideoFrameSink.h"

#include <atomic>
#include <functional>
#include <string>

/// call-cli's view of a video call: counts the peer's pictures and prints the count ("pictures <n>
/// <width>x<height>") at the first and at every tenth; the own camera's pictures are not shown.
///
/// Thread: the pictures come from the video receive thread.
class PictureCounter : public VideoFrameSink {
public:
    using Print = std::function<void(const std::string& line)>;

    explicit PictureCounter(Print print) : print_(std::move(print)) {}
    void OnLocalPicture(const QImage&) override {}
    void OnPeerPicture(const QImage& picture) override;

private:
    Print print_;
    std::atomic<int> pictures_{0};
};

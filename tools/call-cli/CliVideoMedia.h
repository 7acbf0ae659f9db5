#pragma once

#include "call/NullVandrelMedia.h"
#include "call/VandrelMediaFactory.h"
#include "media/VideoFrameSink.h"
#include "media/VideoOutput.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class VideoCallStreams;
class VideoCaptureFactory;

/// call-cli's media with a camera: a video call's pictures go out from the camera and come in through the
/// engine's video threads; the pictures received are counted and printed ("pictures <n>" at the first and
/// at every tenth). Sound is not carried yet: the audio is the null media's.
///
/// Ownership: the factory outlives the engine's sessions. Threads: `CreateMedia` on the thread that makes a
/// session; the count is printed from the video receive thread.
class CliVideoMediaFactory : public VandrelMediaFactory {
public:
    using Print = std::function<void(const std::string& line)>;

    CliVideoMediaFactory(std::unique_ptr<VideoCaptureFactory> cameras, Print print);
    ~CliVideoMediaFactory() override;

    std::unique_ptr<VandrelMedia> CreateMedia(VandrelSession& session) override;

private:
    class Counter : public VideoFrameSink {
    public:
        explicit Counter(Print print) : print_(std::move(print)) {}
        void OnLocalPicture(const QImage&) override {}
        void OnPeerPicture(const QImage& picture) override;

    private:
        Print print_;
        std::atomic<int> pictures_{0};
    };

    std::unique_ptr<VideoCaptureFactory> cameras_;
    Counter counter_;
    VideoOutput output_;
};

#pragma once

#include <QSize>

#include <atomic>
#include <mutex>

class QImage;
class VideoFrameSink;

/// The place the call view designates for the peer's video: the view sets its frame sink here before a
/// video call and clears it when it goes away; the video receive thread hands each decoded picture over
/// and publishes the picture's size, which is all the view needs to lay itself out.
///
/// Ownership: owned by the application beside the engine (one per engine); the sink belongs to the view.
/// Threads: `SetSink` and `ClearSink` on the UI thread, `Deliver` and `PublishSize` on the video receive
/// thread, `PictureSize` anywhere. `ClearSink` waits for a delivery in progress, so the view may destroy its
/// sink as soon as it returns.
class VideoOutput {
public:
    void SetSink(VideoFrameSink* sink);
    void ClearSink();
    bool HasSink() const;

    /// Hands the picture to the sink: false (nothing done) when no sink is set.
    bool Deliver(const QImage& picture);

    /// The size of the latest decoded picture; width 0 until the first one.
    void PublishSize(int width, int height);
    QSize PictureSize() const;

private:
    mutable std::mutex mutex_;
    VideoFrameSink* sink_ = nullptr;
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
};

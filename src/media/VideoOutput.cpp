/*
 * Passes decoded pictures to a replaceable sink and publishes their size. The mutex guards the
 * sink pointer; the size is kept in atomics, so reading it does not wait for a delivery.
 */
#include "VideoOutput.h"

#include "VideoFrameSink.h"

void VideoOutput::SetSink(VideoFrameSink* sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = sink;
}

void VideoOutput::ClearSink() {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = nullptr;
}

bool VideoOutput::HasSink() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sink_ != nullptr;
}

bool VideoOutput::Deliver(const QImage& picture) {
    // Held during the callback as well, so the sink must not call SetSink, ClearSink or HasSink
    // from OnPeerPicture: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(mutex_);
    if (sink_ == nullptr) {
        return false;
    }
    sink_->OnPeerPicture(picture);
    return true;
}

void VideoOutput::PublishSize(int width, int height) {
    // Height first: a reader that sees the new width sees a height at least as new.
    height_.store(height);
    width_.store(width);
}

QSize VideoOutput::PictureSize() const {
    // Width is read first, mirroring the store order. Going from 176x144 to 352x288, a reader may
    // get 176x288 but not 352x144.
    const int width = width_.load();
    return QSize(width, height_.load());
}

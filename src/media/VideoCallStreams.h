#pragma once

#include <memory>

class VandrelSession;
class VandrelVideoPayload;
class VideoCaptureFactory;
class VideoFrameSink;
class VideoOutput;
class XVideoPlayer;
class XVideoRecorder;

/// The two threads of one call's video: the receive thread, made first so the peer's first checks find it
/// listening, and the send thread. The send thread stops first and the receive thread last.
///
/// Ownership: owned by the session's media; the session, the cameras, the preview sink and the view's
/// output outlive it. Thread: made and destroyed on the thread that starts and stops the session's media.
class VideoCallStreams {
public:
    /// What the application lends a video call; any may be null (no camera, no preview, no view).
    struct Devices {
        VideoCaptureFactory* cameras = nullptr;
        VideoFrameSink* preview = nullptr;
        VideoOutput* output = nullptr;
    };

    VideoCallStreams(VandrelSession& session, const VandrelVideoPayload& payload, const Devices& devices);
    ~VideoCallStreams();
    VideoCallStreams(const VideoCallStreams&) = delete;
    VideoCallStreams& operator=(const VideoCallStreams&) = delete;

    XVideoPlayer& Player() { return *player_; }
    XVideoRecorder& Recorder() { return *recorder_; }

private:
    std::unique_ptr<XVideoPlayer> player_;
    std::unique_ptr<XVideoRecorder> recorder_;
};

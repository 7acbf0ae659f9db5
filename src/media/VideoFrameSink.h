#pragma once

#include <string>

class QImage;

/// Where the engine's pictures go for the call view: the local camera's preview, at the camera's size
/// (which is the size the view should show it at), and the peer's decoded pictures.
///
/// Ownership: the engine context (preview) or the view's `VideoOutput` (peer pictures) refers to the sink,
/// which outlives its use there.
/// Thread: called on the video send thread (preview) and the video receive thread (peer pictures); an
/// implementation hands the picture to the UI thread (it never touches a widget itself). The picture is a
/// shallow copy the sink may keep; the engine writes its next picture into another buffer.
class VideoFrameSink {
public:
    virtual ~VideoFrameSink() = default;
    virtual void OnLocalPicture(const QImage& picture) = 0;
    /// A decoded picture of the peer; a sink that shows only the preview leaves it.
    virtual void OnPeerPicture(const QImage& picture) { (void)picture; }
    /// The camera could not be set up: which one and why ("/dev/video0: No such file or directory"). Called
    /// on the video send thread before the video error is reported to the session's callback, so a sink
    /// that keeps it (under a lock) has it by the time the error's handler runs.
    virtual void OnCameraFailure(const std::string& failure) { (void)failure; }
};

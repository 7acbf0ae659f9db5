#pragma once

class QImage;

/// Where the engine's pictures go for the call view: here the local camera's preview, at the camera's
/// size (which is the size the view should show it at).
///
/// Ownership: the engine context refers to the sink, which outlives every call.
/// Thread: called on the video send thread; an implementation hands the picture to the UI thread (it never
/// touches a widget itself). The picture is a copy the sink may keep.
class VideoFrameSink {
public:
    virtual ~VideoFrameSink() = default;
    virtual void OnLocalPicture(const QImage& picture) = 0;
};

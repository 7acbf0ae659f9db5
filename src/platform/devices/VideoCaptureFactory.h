#pragma once

#include <memory>

class VideoCaptureDevice;

/// Makes the camera of each video call: V4L2 on a real machine, the pattern source in tests and on
/// machines without a camera.
/// Ownership: the engine context refers to the factory, which outlives every call.
/// Thread: called by each video send thread as it starts; implementations are safe to call from several.
class VideoCaptureFactory {
public:
    virtual ~VideoCaptureFactory() = default;
    /// A device, not yet open; never null.
    virtual std::unique_ptr<VideoCaptureDevice> CreateCapture() = 0;
};

#pragma once

#include "VideoFormat.h"

#include <cstdint>
#include <string>

/// One camera as the video send thread uses it: open the n-th device, ask for a size in one format after
/// another until one is taken, then grab frames one at a time, each waited for a bounded time.
///
/// The device may pick another size than the one asked for (cameras offer a fixed list); `Width` and
/// `Height` tell what it delivers once a format was taken.
///
/// Ownership: made by a `VideoCaptureFactory` and owned by its user; the grab buffer belongs to the caller.
/// Thread: one thread at a time (the video send thread); no call blocks longer than the grab's wait.
class VideoCaptureDevice {
public:
    virtual ~VideoCaptureDevice() = default;

    /// A human-readable name of device index, or "" when there is no such device. Does not open it.
    virtual std::string Describe(int index) = 0;
    /// Opens device index: false when there is none or it cannot be opened.
    virtual bool Open(int index) = 0;
    /// Why the last `Open` failed, naming the device ("/dev/video0: No such file or directory"), for the
    /// user; empty when it did not fail or the device cannot say.
    virtual std::string OpenFailure() const { return {}; }
    /// Asks for frames of format at about width x height: true when the device delivers exactly that
    /// format (its size then in Width and Height), false when it refuses (or nothing is open).
    virtual bool SetFormat(VideoFormat format, int width, int height) = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual VideoFormat Format() const = 0;
    /// Waits up to timeoutMs for the next frame. Returns the frame's byte count, which is copied into
    /// buffer only when it is at most capacity; 0 when no frame came in time; -1 when the device failed.
    virtual int Grab(uint8_t* buffer, int capacity, int timeoutMs) = 0;
    /// Stops and closes the device; nothing when none is open.
    virtual void Close() = 0;
};

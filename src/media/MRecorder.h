#pragma once

#include "SampleQueue.h"
#include "WaveDeviceContext.h"

#include "call/ZThread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class AudioDevice;
class ZString;

/// A call's capture thread: takes 20 ms blocks (320 bytes, 8 kHz 16-bit mono) from the capture device,
/// measures their level, passes them through the echo canceller and queues them for the send thread.
///
/// Threads: the thread starts at once, at time-critical priority, and runs until the destructor, which
/// returns within about one block also while the device blocks. `Read` comes from the send thread, the
/// level and the error flag are read from any thread.
///
/// Errors: a device that cannot be made or opened, or that fails while capturing, ends the thread and sets
/// the audio-error flag, which the session polls to end the call.
class MRecorder : public ZThread {
public:
    static constexpr int kBlockBytes = 320;

    explicit MRecorder(const WaveDeviceContext& context);
    ~MRecorder() override;

    /// Copies min(queued, dst->capacity) bytes from the front of the queue into dst's buffer and returns
    /// how many; dst's length is left as it was.
    int Read(ZString* dst);

    int QueuedBytes() { return queue_.Queued(); }
    /// Empties the queue (the call has just become established).
    void ClearQueue() { queue_.Clear(); }

    /// Running mean of the absolute samples captured, taken before echo cancellation.
    int Level() const { return level_.load(std::memory_order_relaxed); }
    bool AudioError() const { return audioError_.load(); }

protected:
    void Main() override { MainOld(); }

private:
    void MainOld();

    std::atomic<bool> terminate_{false};
    std::atomic<bool> audioError_{false};
    WaveDeviceContext context_;
    SampleQueue queue_;
    std::unique_ptr<AudioDevice> device_;
    std::atomic<int> level_{0};
    std::array<int16_t, kBlockBytes / 2> block_{};
};

#pragma once

#include "SampleQueue.h"
#include "WaveDeviceContext.h"

#include "call/ZThread.h"
#include "platform/devices/AudioDevice.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

/// What a call's two wave-device threads (`MPlayer`, `MRecorder`) share: a time-critical thread that
/// opens a device of its direction and moves 20 ms blocks (320 bytes, 8 kHz 16-bit mono) between it and
/// a 500 ms queue, a running level of those blocks, and the audio-error flag.
///
/// Threads: the subclass starts the thread at the end of its constructor and calls `Stop` first thing in
/// its destructor; the queue, the level and the error flag may be used from any thread.
///
/// Errors: a thread that cannot be made, a device that cannot be made or opened, or one that fails while
/// running, set the audio-error flag (the session polls it to end the call); a device aborted by `Stop` does
/// not.
class WaveDeviceThread : public ZThread {
public:
    static constexpr int kBlockBytes = 320;

    int QueuedBytes() { return queue_.Queued(); }
    /// Empties the queue (the call has just become established).
    void ClearQueue() { queue_.Clear(); }
    /// Drops all but the newest bytes of the queue; returns how many were dropped.
    int KeepNewestInQueue(int bytes) { return queue_.KeepNewest(bytes); }
    /// Running mean of the absolute samples of the blocks: (level + block mean) / 2 per block.
    int Level() const { return level_.load(std::memory_order_relaxed); }
    bool AudioError() const { return audioError_.load(); }

protected:
    WaveDeviceThread(const WaveDeviceContext& context, AudioDirection direction);

    /// Sets the terminate flag, aborts the device's waiting call and waits for the thread.
    void Stop();
    /// On the thread: opens the device in the call format; 0 or the error code (the flag set).
    int OpenDevice();
    /// On the thread, after the loop: records err (0, or the device error that ended it) and closes the
    /// device.
    void CloseDevice(int err);
    /// Takes the first bytes of block_ into the level.
    void AddToLevel(int bytes);
    bool Terminating() const { return terminate_.load(); }

    WaveDeviceContext context_;
    SampleQueue queue_;
    std::unique_ptr<AudioDevice> device_;
    std::array<int16_t, kBlockBytes / 2> block_{};

private:
    std::atomic<bool> terminate_{false};
    std::atomic<int> level_{0};
    std::atomic<bool> audioError_{false};
};

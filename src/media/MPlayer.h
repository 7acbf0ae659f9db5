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

/// A call's playback thread: plays the peer's decoded voice from its queue on the playback device, 20 ms
/// (320 bytes, 8 kHz 16-bit mono) at a time. It starts the device with three blocks of silence (the 60 ms
/// the device holds), then hands over one block per turn: queued samples, and comfort noise for what the
/// queue lacks. Every block handed over also goes to the echo canceller's far end and into the level.
///
/// Threads: the thread starts at once, at time-critical priority, and runs until the destructor, which
/// returns within about one block also while the device blocks. `Write` comes from the receive thread,
/// the level and the error flag are read from any thread. The queue's mutex is released before the
/// canceller's is taken.
///
/// Errors: a device that cannot be made or opened, or that fails while playing, ends the thread and sets
/// the audio-error flag, which the session polls to end the call.
class MPlayer : public ZThread {
public:
    static constexpr int kBlockBytes = 320;
    static constexpr int kDeviceBlocks = 3;

    explicit MPlayer(const WaveDeviceContext& context);
    ~MPlayer() override;

    /// Queues min(n, room) bytes of the block; the rest is dropped.
    void Write(const char* bytes, int n);
    void Write(const ZString& block);

    int QueuedBytes() { return queue_.Queued(); }
    /// Empties the queue (the call has just become established).
    void ClearQueue() { queue_.Clear(); }

    /// Running mean of the absolute samples handed to the device, noise included.
    int Level() const { return level_.load(std::memory_order_relaxed); }
    bool AudioError() const { return audioError_.load(); }

protected:
    void Main() override { MainOld(); }

private:
    void MainOld();
    /// The next block from the queue, comfort noise behind what it held.
    void fillBlock();

    std::atomic<bool> terminate_{false};
    WaveDeviceContext context_;
    SampleQueue queue_;
    std::unique_ptr<AudioDevice> device_;
    std::atomic<int> level_{0};
    std::atomic<bool> audioError_{false};
    std::array<int16_t, kBlockBytes / 2> block_{};
};

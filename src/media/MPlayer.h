#pragma once

#include "PlayoutLevel.h"
#include "WaveDeviceThread.h"

class ZString;

/// A call's playback thread: plays the peer's decoded voice from its queue on the playback device. It
/// starts the device with three blocks of silence (the 60 ms the device holds), then hands over one block
/// per turn: queued samples, and comfort noise for what the queue lacks. Every block handed over also goes
/// to the echo canceller's far end (while it fits there) and into the level, noise included. Before a turn
/// takes its block, what the queue has held above its target for a second is shed, quietest blocks first
/// (`PlayoutLevel`; at once for late audio after the queue ran short), so the delay of the call does not
/// grow with every late burst.
///
/// Threads: the thread starts at once, at time-critical priority, and runs until the destructor, which
/// returns within about one block also while the device blocks. `Write` comes from the receive thread.
/// The queue's mutex is released before the canceller's is taken. Errors: see `WaveDeviceThread`.
class MPlayer : public WaveDeviceThread {
public:
    static constexpr int kDeviceBlocks = 3;

    explicit MPlayer(const WaveDeviceContext& context);
    ~MPlayer() override;

    /// Queues min(n, room) bytes of the block; the rest is dropped.
    void Write(const char* bytes, int n);
    void Write(const ZString& block);
    /// The arrival jitter the receive thread measured (microseconds); it sets the queue's target.
    void SetArrivalJitter(uint64_t microseconds) { playout_.SetJitter(microseconds); }
    /// Bytes the queue should hold before a turn takes its block.
    int TargetBytes() const { return playout_.TargetBytes(); }
    /// Bytes shed from the queue so far.
    int64_t ShedBytes() const { return shedBytes_.load(); }

protected:
    void Main() override { MainOld(); }

private:
    void MainOld();
    /// The next block from the queue, comfort noise behind what it held.
    void fillBlock();

    PlayoutLevel playout_;
    std::atomic<int64_t> shedBytes_{0};
};

#pragma once

#include "WaveDeviceThread.h"

class ZString;

/// A call's playback thread: plays the peer's decoded voice from its queue on the playback device. It
/// starts the device with three blocks of silence (the 60 ms the device holds), then hands over one block
/// per turn: queued samples, and comfort noise for what the queue lacks. Every block handed over also goes
/// to the echo canceller's far end (while it fits there) and into the level, noise included.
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

protected:
    void Main() override { MainOld(); }

private:
    void MainOld();
    /// The next block from the queue, comfort noise behind what it held.
    void fillBlock();
};

#pragma once

#include <atomic>
#include <cstdint>

/// Keeps a player's queue near a small target, so that a late burst of packets or a slow start costs a
/// moment and not the rest of the call: a player plays one block per block of time and its peer sends one
/// per block of time, so whatever piles up in the queue would otherwise stay for good.
///
/// The target is the block a turn takes, plus a cushion against arrival jitter: twice the jitter measured
/// on arrival (`ArrivalJitter`), half a block at least, `kMaxCushionBytes` at most. At each turn the player
/// reports how much it holds before taking its block. Once `kWindowTurns` turns in a row (a second) held
/// `kMinShedBytes` or more above the target, what stayed above it all that time was never needed: it is
/// shed and the count starts again. Two blocks or more above it (what a late burst leaves) are shed after
/// `kShortWindowTurns` turns already. A turn closer to the target (a late peer, a queue run short) starts
/// the count again too.
///
/// Audio that comes after the queue ran short (a turn found less than a block while audio was flowing: the
/// peer's sender, the wire or our receive thread stalled, and comfort noise filled the gap) is late: its
/// time was already played as noise. Within `kLateTurns` turns of such a turn, a queue a block or more above
/// the target sheds what stayed above it over one packet's turns (one turn for one-block packets), instead of
/// standing 200 ms to a second above the target, which is what a measurement of the delay at that moment
/// met. One packet's turns: a queue of a many-block packet falls by a block a turn until the next packet,
/// and only its lowest point over that time is excess.
///
/// Threads: `SetJitter` and `SetPacketBytes` from the receive thread; the rest on the playback thread. Sizes are bytes of the
/// player's 16-bit samples.
class PlayoutLevel {
public:
    static constexpr int kBlockBytes = 320;
    /// One second of turns.
    static constexpr int kWindowTurns = 50;
    /// 200 ms, for a queue `kFarAboveBytes` or more above its target all that time.
    static constexpr int kShortWindowTurns = 10;
    static constexpr int kFarAboveBytes = 2 * kBlockBytes;
    /// 5 ms.
    static constexpr int kMinShedBytes = 80;
    static constexpr int kMinCushionBytes = kBlockBytes / 2;
    /// 100 ms.
    static constexpr int kMaxCushionBytes = 5 * kBlockBytes;

    /// 500 ms.
    static constexpr int kLateTurns = 25;

    void SetJitter(uint64_t microseconds) { jitter_.store(microseconds, std::memory_order_relaxed); }
    /// The bytes of the packet just queued (the receive thread, per packet): audio flows, in packets of that
    /// size.
    void SetPacketBytes(int bytes) { packetBytes_.store(bytes, std::memory_order_relaxed); }
    uint64_t Jitter() const { return jitter_.load(std::memory_order_relaxed); }
    /// Bytes the queue should hold before a turn takes its block.
    int TargetBytes() const;
    /// A turn found queuedBytes in the queue: the bytes to shed from it now (0 on most turns).
    int Turn(int queuedBytes);

private:
    std::atomic<uint64_t> jitter_{0};
    std::atomic<int> packetBytes_{0};
    int turns_ = 0;
    int lowest_ = 0;
    /// Turns since one found the queue short while audio flowed (counts up to kLateTurns + 1).
    int sinceShort_ = kLateTurns + 1;
};

#pragma once

#include "base/ZMutex.h"

#include <array>

/// The byte queue of a wave-device thread: up to 8000 bytes (4000 samples, 500 ms at 8 kHz) of 16-bit
/// samples, appended at the back and taken from the front. What does not fit is dropped.
///
/// Threads: every call holds the queue's mutex, which is never held while another lock is taken. The
/// storage is part of the object, so nothing is allocated while audio flows.
class SampleQueue {
public:
    static constexpr int kCapacity = 8000;
    /// `Shed` works on blocks of kCapacity / kMaxShedBlocks bytes or more (the player's are 320).
    static constexpr int kMaxShedBlocks = 64;

    /// Appends min(n, room) bytes; returns how many.
    int Append(const void* bytes, int n);
    /// Copies min(queued, n) bytes from the front to dst and moves the rest to the front; returns how
    /// many.
    int Take(void* dst, int n);
    int Queued();
    void Clear();
    /// Drops the oldest bytes beyond the newest n; returns how many were dropped.
    int KeepNewest(int n);
    /// Drops about n bytes (even, at most what is queued) where they are least heard: whole blocks of
    /// blockBytes, counted from the front, quietest first (silence and comfort noise before speech), then
    /// the rest from the end of the quietest block left. Returns how many were dropped.
    int Shed(int n, int blockBytes);

private:
    ZMutex mutex_;
    std::array<char, kCapacity> bytes_{};
    int queued_ = 0;
};

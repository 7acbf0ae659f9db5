/*
 * Turns arrival jitter into a queue target and decides at each turn how many bytes are surplus.
 * Turn tracks the lowest fill over a run of turns, and only that minimum's excess over the target
 * is returned. Targets and returned amounts are even, which keeps 16-bit samples whole.
 */
#include "PlayoutLevel.h"

#include <algorithm>

int PlayoutLevel::TargetBytes() const {
    // 16 bytes a millisecond at 8 kHz, 16-bit.
    const uint64_t jitterBytes = jitter_.load(std::memory_order_relaxed) * 16 / 1000;
    // Jitter of 20000 microseconds is 320 bytes; doubled it is 640, and the target becomes 960.
    const int cushion = static_cast<int>(
        std::clamp<uint64_t>(2 * jitterBytes, kMinCushionBytes, kMaxCushionBytes));
    return kBlockBytes + (cushion & ~1);
}

int PlayoutLevel::Turn(int queuedBytes) {
    const int target = TargetBytes();
    const int packetBytes = packetBytes_.load(std::memory_order_relaxed);
    if (packetBytes > 0 && queuedBytes < kBlockBytes) {
        sinceShort_ = 0;
    } else if (sinceShort_ <= kLateTurns) {
        ++sinceShort_;
    }
    if (queuedBytes - target < kMinShedBytes) {
        turns_ = 0;
        return 0;
    }
    lowest_ = turns_ == 0 ? queuedBytes : std::min(lowest_, queuedBytes);
    ++turns_;
    const int above = lowest_ - target;
    int window = above >= kFarAboveBytes ? kShortWindowTurns : kWindowTurns;
    if (above >= kBlockBytes && sinceShort_ <= kLateTurns) {
        // Rounded up: a packet of 800 bytes spans three turns.
        window = std::max(1, (packetBytes + kBlockBytes - 1) / kBlockBytes);
    }
    if (turns_ < window) {
        return 0;
    }
    turns_ = 0;
    const int excess = (lowest_ - target) & ~1;
    return excess >= kMinShedBytes ? excess : 0;
}

#pragma once

#include <cstdint>

/// The clock every timer of one call engine reads: microseconds, 64 bits, only differences meaningful.
/// Production reads the monotonic clock (`ZTimeClock`); tests move a manual clock by hand.
///
/// Threads: `Now` is called from any engine thread at once.
class VandrelClock {
public:
    virtual ~VandrelClock() = default;
    virtual uint64_t Now() const = 0;
};

/// The time from `since` to `now`, none when `since` is the later: a stamp another thread made just after
/// `now` was read is no age (the unsigned difference would wrap to a huge one).
inline uint64_t ElapsedSince(uint64_t now, uint64_t since) {
    return now > since ? now - since : 0;
}

/// The monotonic clock of `ZTime`.
class ZTimeClock : public VandrelClock {
public:
    uint64_t Now() const override;
};

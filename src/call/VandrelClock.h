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

/// The monotonic clock of `ZTime`.
class ZTimeClock : public VandrelClock {
public:
    uint64_t Now() const override;
};

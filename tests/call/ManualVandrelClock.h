#pragma once

#include "call/VandrelClock.h"

#include <atomic>
#include <cstdint>

/// A clock tests move by hand. It starts far from zero, as the monotonic clock does.
class ManualVandrelClock : public VandrelClock {
public:
    uint64_t Now() const override { return now_.load(); }
    void advanceMs(uint64_t ms) { now_ += ms * 1000; }

private:
    std::atomic<uint64_t> now_{1000000000};
};

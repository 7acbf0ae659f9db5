#pragma once

#include <cstdint>

/// A point on the engine's clock: microseconds of the monotonic clock (64 bits, never wraps). Only
/// differences of two readings mean anything. Each object is owned by one thread.
class ZTime {
public:
    /// Reads the clock into this object and returns it.
    ZTime& Now();
    /// The current reading without an object.
    static uint64_t Microseconds();

    uint64_t time = 0;
};

/// Sleeps the whole milliseconds contained in the given microseconds (999 us sleeps 0 ms).
void SleepMicroseconds(uint64_t microseconds);

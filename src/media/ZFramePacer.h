#pragma once

#include <cstdint>
#include <functional>

/// Holds a sender to one frame per 66666 microseconds (15 frames per second) on average: `Wait` sleeps
/// what is left of the current period, and a frame that came late shortens or skips the following sleeps
/// until the lateness is used up.
///
/// The clock and the sleep come from the owner (by default the engine's microsecond clock and
/// SleepMicroseconds), so a test can drive it with a manual clock. Owned and used by one thread.
class ZFramePacer {
public:
    /// Microseconds of a monotonic clock.
    using Clock = std::function<uint64_t()>;
    /// Sleeps about the given microseconds.
    using Sleep = std::function<void(uint64_t)>;

    static constexpr int64_t kFramePeriod = 66666;

    ZFramePacer();
    ZFramePacer(Clock now, Sleep sleep);

    /// Starts a period now.
    void Restart();
    /// Sleeps the rest of the current period, less any lateness carried from earlier frames, and starts
    /// the next period where this one ends.
    void Wait();

    /// Lateness carried into the following periods, in microseconds.
    int64_t Lateness() const { return lateness_; }

private:
    Clock now_;
    Sleep sleep_;
    uint64_t reference_ = 0;
    int64_t lateness_ = 0;
};

#pragma once

#include <functional>

namespace quorvalen {

/// Where the ticks of `CommonTimerRegistry` come from: repeating timers identified by a positive id.
/// `QtTimerSource` is the real one; tests use a manual one that fires by hand.
///
/// Thread rules: UI thread only; ticks are delivered on it.
class TimerSource {
public:
    using TickHandler = std::function<void(int id)>;

    virtual ~TimerSource() = default;
    /// Set once by the registry: called with a timer's id for each of its ticks.
    virtual void setTickHandler(TickHandler handler) = 0;
    /// Starts a timer that ticks every `intervalMs` milliseconds, the first time after one interval. Returns
    /// its id, or 0 when no timer could be made (a negative interval among others).
    virtual int startTimer(int intervalMs) = 0;
    /// Stops a timer; an unknown id is ignored. No tick of it arrives afterwards.
    virtual void stopTimer(int id) = 0;
};

}  // namespace quorvalen

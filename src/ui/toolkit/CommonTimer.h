#pragma once

#include <cstdint>

namespace quorvalen {

class CommonTimerListener;
class CommonTimerRegistry;

/// One timer of the user interface, usually a member of the object that wants the ticks. Its number, chosen
/// by the owner, is passed to the listener so that one listener can tell its timers apart.
///
/// The interval rule: with `repeat` non-zero the timer ticks every `repeat` milliseconds, the first time after
/// `repeat` (its `delay` is ignored); with `repeat` 0 it ticks once, after `delay`, and is stopped right after
/// its listener returns (unless the listener started it again).
///
/// Thread rules: UI thread only. Ownership: the record does not own its listener or its registry; the
/// registry must outlive every `start` of the record. A record that is destroyed while running stops itself.
class CommonTimer {
public:
    explicit CommonTimer(CommonTimerRegistry& registry) : registry_(&registry) {}
    CommonTimer(const CommonTimer&) = delete;
    CommonTimer& operator=(const CommonTimer&) = delete;
    ~CommonTimer();

    /// Stores the values and (re)starts the timer from zero; a running record is stopped first, so a record
    /// never has more than one timer. When no timer could be made (a negative interval among others) the
    /// record keeps the values but stays idle. A null listener lets the ticks pass unseen.
    void start(CommonTimerListener* listener, int number, int delay, int repeat);
    /// Stops the timer; does nothing when it is idle.
    void stop();
    bool isRunning() const { return timerId_ != 0; }

    CommonTimerListener* listener() const { return listener_; }
    int number() const { return number_; }
    int delay() const { return delay_; }
    int repeat() const { return repeat_; }

private:
    friend class CommonTimerRegistry;

    CommonTimerRegistry* registry_;
    CommonTimerListener* listener_ = nullptr;
    int number_ = 0;
    int delay_ = 0;
    int repeat_ = 0;
    int timerId_ = 0;
};

}  // namespace quorvalen

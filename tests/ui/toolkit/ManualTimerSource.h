#pragma once

#include "ui/toolkit/TimerSource.h"

#include <map>

/// A timer source on a clock the test moves by hand: `advance(ms)` fires every tick that falls due, in time
/// order. Ids of stopped timers are handed out again, as Qt does.
class ManualTimerSource : public quorvalen::TimerSource {
public:
    void setTickHandler(TickHandler handler) override { handler_ = std::move(handler); }
    int startTimer(int intervalMs) override {
        if (intervalMs < 0) {
            return 0;
        }
        int id = 1;
        while (timers_.count(id) != 0) {
            ++id;
        }
        timers_[id] = Timer{intervalMs, now_ + intervalMs};
        lastId = id;
        return id;
    }
    void stopTimer(int id) override { timers_.erase(id); }

    /// Moves the clock on, firing each due tick at its own time.
    void advance(long long ms) {
        const long long end = now_ + ms;
        for (;;) {
            int next = 0;
            long long due = end + 1;
            for (const auto& [id, timer] : timers_) {
                if (timer.due < due) {
                    due = timer.due;
                    next = id;
                }
            }
            if (next == 0) {
                break;
            }
            now_ = due;
            Timer& timer = timers_[next];
            timer.due += timer.interval > 0 ? timer.interval : 1;
            handler_(next);
        }
        now_ = end;
    }
    /// Fires a tick of the id by hand (a stale or unknown one too).
    void fire(int id) { handler_(id); }

    long long now() const { return now_; }
    std::size_t running() const { return timers_.size(); }
    int lastId = 0;

private:
    struct Timer {
        int interval;
        long long due;
    };
    TickHandler handler_;
    std::map<int, Timer> timers_;
    long long now_ = 0;
};

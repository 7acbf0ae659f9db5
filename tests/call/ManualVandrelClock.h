#pragma once

#include "call/VandrelClock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

/// A clock tests move by hand. It starts far from zero, as the monotonic clock does.
class ManualVandrelClock : public VandrelClock {
public:
    uint64_t Now() const override {
        const uint64_t now = now_.load();
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            action.swap(afterRead_);
        }
        if (action) {
            now_ += afterReadStep_;
            action();
        }
        return now;
    }
    void advanceMs(uint64_t ms) { now_ += ms * 1000; }
    /// At the next read, once its time is taken, the clock moves on by `ms` and the action runs: what another
    /// thread does in the moment after the reader saw the time.
    void afterNextRead(uint64_t ms, std::function<void()> action) {
        std::lock_guard<std::mutex> hold(mutex_);
        afterReadStep_ = ms * 1000;
        afterRead_ = std::move(action);
    }

private:
    mutable std::atomic<uint64_t> now_{1000000000};
    mutable std::mutex mutex_;
    mutable std::function<void()> afterRead_;
    uint64_t afterReadStep_ = 0;
};

/*
 * Turns a period into absolute deadlines that WaitNext sleeps until, one per call. Abort sets a
 * flag that nothing resets, so a later Start does not revive the pacer.
 */
#include "BlockPacer.h"

BlockPacer::BlockPacer(bool firstAfterOneBlock) : firstAfterOneBlock_(firstAfterOneBlock) {
    Start(period_);
}

void BlockPacer::Start(std::chrono::microseconds period) {
    std::lock_guard<std::mutex> lock(mutex_);
    period_ = period;
    next_ = Clock::now() + (firstAfterOneBlock_ ? period_ : Clock::duration::zero());
}

bool BlockPacer::WaitNext() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (abort_.wait_until(lock, next_, [this] { return aborted_; })) {
        return false;
    }
    const Clock::time_point now = Clock::now();
    next_ += period_;
    // With 20 ms blocks and a deadline at 0, a call at 110 ms is 90 behind the next deadline and
    // catches up without waiting; at 130 ms it is 110 behind, over the limit of 100, and the next
    // deadline becomes 150.
    if (now - next_ > kResyncBlocks * period_) {
        next_ = now + period_;
    }
    return true;
}

void BlockPacer::Abort() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        aborted_ = true;
    }
    abort_.notify_all();
}

bool BlockPacer::Aborted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return aborted_;
}

/*
 * Measures what is left of the period that began at `reference_` and sleeps that long, paying
 * carried lateness out of later sleeps.
 */
#include "ZFramePacer.h"

#include "base/ZTime.h"

#include <utility>

ZFramePacer::ZFramePacer() : ZFramePacer(&ZTime::Microseconds, &SleepMicroseconds) {}

ZFramePacer::ZFramePacer(Clock now, Sleep sleep) : now_(std::move(now)), sleep_(std::move(sleep)) {
    reference_ = now_();
}

void ZFramePacer::Restart() {
    reference_ = now_();
}

void ZFramePacer::Wait() {
    const uint64_t now = now_();
    // After a sleep that ended early `reference_` lies ahead of now, so the difference is read as
    // signed.
    const int64_t rest = static_cast<int64_t>(reference_ - now) + kFramePeriod;
    if (rest <= 0) {
        lateness_ += -rest;
        reference_ = now;
        return;
    }
    // With 20000 left and 30000 carried, the sleep is skipped and 10000 stays carried.
    if (lateness_ > rest) {
        lateness_ -= rest;
        reference_ = now;
        return;
    }
    const int64_t sleep = rest - lateness_;
    reference_ = now + static_cast<uint64_t>(sleep);
    lateness_ = 0;
    sleep_(static_cast<uint64_t>(sleep));
}

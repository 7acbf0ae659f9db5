/*
 * Reads the steady clock, which setting the wall clock does not move, and sleeps in milliseconds.
 */
#include "ZTime.h"

#include <chrono>
#include <thread>

ZTime& ZTime::Now() {
    time = Microseconds();
    return *this;
}

uint64_t ZTime::Microseconds() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

void SleepMicroseconds(uint64_t microseconds) {
    // Integer division drops the rest: 2500 us sleeps 2 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(microseconds / 1000));
}

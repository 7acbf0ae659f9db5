/*
 * Implements the production clock by passing on ZTime's microsecond count unchanged.
 */
#include "VandrelClock.h"

#include "base/ZTime.h"

uint64_t ZTimeClock::Now() const {
    return ZTime::Microseconds();
}

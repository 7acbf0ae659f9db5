/*
 * Checks that a ZMutexLock gives up an already locked mutex once, at scope end or at an earlier
 * Release, and that ZTime readings advance by at least the time slept.
 */
#include "base/ZMutexLock.h"
#include "base/ZTime.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Probes from a second thread, since the caller may hold the mutex itself; a successful TryLock is
// undone, leaving the mutex as found.
bool lockedElsewhere(ZMutex& mutex) {
    bool locked = true;
    std::thread other([&] {
        if (mutex.TryLock()) {
            locked = false;
            mutex.Unlock();
        }
    });
    other.join();
    return locked;
}

}  // namespace

TEST(ZMutexLock, UnlocksAtScopeEndOrAtRelease) {
    ZMutex mutex;
    {
        mutex.Lock();
        ZMutexLock hold(&mutex);
        EXPECT_TRUE(lockedElsewhere(mutex));
    }
    EXPECT_FALSE(lockedElsewhere(mutex));

    mutex.Lock();
    ZMutexLock hold(&mutex);
    hold.Release();
    EXPECT_FALSE(lockedElsewhere(mutex));
    hold.Release();  // a second release must not unlock a mutex it no longer holds
    EXPECT_FALSE(lockedElsewhere(mutex));
}

TEST(ZTime, MonotonicMicrosecondsAndWholeMillisecondSleeps) {
    ZTime before;
    before.Now();
    SleepMicroseconds(999);
    SleepMicroseconds(20000);
    ZTime after;
    EXPECT_GE(after.Now().time - before.time, 20000u);
    EXPECT_LT(after.time - before.time, 2000000u);
}

#pragma once

#include "ZMutex.h"

/// Ends a locked section: takes a mutex that the caller has already locked and unlocks it when the holder
/// goes out of scope, on every exit path. `Release` unlocks early; the destructor then does nothing.
class ZMutexLock {
public:
    explicit ZMutexLock(ZMutex* lockedMutex) : mutex_(lockedMutex) {}
    ~ZMutexLock() { Release(); }
    ZMutexLock(const ZMutexLock&) = delete;
    ZMutexLock& operator=(const ZMutexLock&) = delete;

    void Release() {
        if (mutex_ != nullptr) {
            mutex_->Unlock();
            mutex_ = nullptr;
        }
    }

private:
    ZMutex* mutex_;
};

#pragma once

#include <mutex>

/// The mutex an object guards its data with. Re-entrant, as the code that uses it locks it again from
/// inside its own locked sections.
class ZMutex {
public:
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    bool TryLock() { return mutex_.try_lock(); }

    // Standard Lockable names, so std::lock_guard and std::unique_lock work too.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

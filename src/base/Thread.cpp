/*
 * Starts an operating-system thread at once but blocks it at a gate until resume lets the work run
 * or join cancels it. One mutex guards the flags, and one condition variable announces both the
 * gate and the finish.
 */
#include "Thread.h"

namespace quorvalen {

// thread_ is declared last, so the mutex and flags exist before threadProc can touch them.
Thread::Thread(Function function, void* argument)
    : function_(function), argument_(argument), thread_([this] { threadProc(); }) {}

Thread::~Thread() {
    join();
}

void Thread::resume() {
    std::lock_guard lock(mutex_);
    if (!started_ && !cancelled_) {
        started_ = true;
        changed_.notify_all();
    }
}

bool Thread::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool Thread::wait(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return finished_; });
}

void Thread::join() {
    {
        std::lock_guard lock(mutex_);
        if (!started_) {
            cancelled_ = true;
            changed_.notify_all();
        }
    }
    // A thread cannot wait for its own end, so a call from inside run skips the join.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void Thread::run() {
    if (function_ != nullptr) {
        function_(argument_);
    }
}

void Thread::threadProc() {
    bool runIt;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return started_ || cancelled_; });
        runIt = started_;
    }
    if (runIt) {
        run();
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

}  // namespace quorvalen

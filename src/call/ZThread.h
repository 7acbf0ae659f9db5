#pragma once

#include "base/ZString.h"

#include <atomic>
#include <memory>

namespace quorvalen {
class Thread;
}

/// The call engine's thread base: the manager, every session and every media thread derive from it. The
/// thread is made suspended by the constructor; the subclass resumes it (`ResumeThread`) at the end of its
/// own constructor, once its members exist, and ends it (its own stop flag, then `JoinThread`) first thing in
/// its destructor, because `Main` uses the subclass's members.
///
/// State: 0 no thread or thread ended, 1 made and suspended, 2 running. It is written by the owner and by the
/// thread itself (0 when `Main` returns) and read from any thread.
///
/// Priority: `kPriorityTimeCritical` asks the scheduler for SCHED_FIFO when the thread starts. Refused (no
/// rtkit grant, no CAP_SYS_NICE) the thread runs at normal priority and the refusal goes once to the debug
/// output, not once per thread.
///
/// A ZThread whose thread was never resumed can be destroyed at any time: its `Main` never runs.
class ZThread {
public:
    /// The two priorities the engine uses (named after the values the engine was written for).
    static constexpr int kPriorityNormal = 0;
    static constexpr int kPriorityTimeCritical = 15;

    /// Asks the scheduler for a real-time policy for the calling thread: 0, or an errno value when refused.
    using PriorityRequester = int (*)(int policy, int priority);

    /// Makes the thread, suspended. When it cannot be made, prints "ZThread::ZThread() cannot create
    /// thread: <name>" to standard output and stays in state 0.
    ZThread(int priority, const ZString& name);
    ZThread(const ZThread&) = delete;
    ZThread& operator=(const ZThread&) = delete;
    virtual ~ZThread();

    int State() const { return state_.load(); }
    int Priority() const { return priority_; }

    /// Replaces the way real-time priority is asked for (null restores pthread_setschedparam) and lets the
    /// next refusal be reported again. For tests, before any time-critical thread starts.
    static void SetPriorityRequester(PriorityRequester requester);

protected:
    /// The thread's body.
    virtual void Main() = 0;

    /// State 1: starts the thread and moves to state 2. Otherwise nothing.
    void ResumeThread();
    /// The end of the join sequence, after the subclass has set its stop flag: a suspended thread is resumed
    /// (so it sees the flag at once), a running one is waited for without a time limit; state 0 after.
    void JoinThread();

private:
    static int ThreadProc(void* object);
    void applyPriority();

    int priority_;
    std::atomic<int> state_{0};
    std::unique_ptr<quorvalen::Thread> thread_;
};

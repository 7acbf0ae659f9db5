#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvalen {

/// An operating-system thread wrapped in an object, created suspended behind a start gate. The owner
/// calls `resume` once it is ready; the thread then runs the virtual `run`. The default `run` calls
/// function(argument) when a function is set.
///
/// Ownership: the owner deletes a Thread after `isFinished` (or after `wait` succeeded). The destructor
/// of a thread that was never resumed releases the gate without running it. A subclass whose `run` uses its
/// own members must make sure the thread has ended (`join`) before its own destructor finishes, because the
/// base destructor runs after the subclass part is gone.
class Thread {
public:
    using Function = int (*)(void*);

    explicit Thread(Function function = nullptr, void* argument = nullptr);
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    virtual ~Thread();

    /// Opens the start gate; later calls do nothing.
    void resume();
    /// True once `run` has returned (or the thread was cancelled before it ran).
    bool isFinished() const;
    /// Waits up to the time-out for the thread to finish; a zero time-out only asks.
    bool wait(std::chrono::milliseconds timeout) const;
    /// Waits for the end of the thread (resuming it first when it was never resumed would run it, so a
    /// never-resumed thread is cancelled instead).
    void join();
    std::thread::id id() const { return thread_.get_id(); }

protected:
    virtual void run();

private:
    void threadProc();

    Function function_;
    void* argument_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool started_ = false;
    bool cancelled_ = false;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace quorvalen

#pragma once

/// A counting wake-up for one waiting thread: each `Notify` makes the descriptor readable until the waiter
/// `Drain`s it, so a poll on the descriptor (see `socketwait`) ends as soon as something was notified, also
/// when that happened between the waiter's last look and its wait.
///
/// Threads: any thread notifies, without locks or allocation (one write on an eventfd); one thread drains.
/// The object must outlive every wait on it. Errors: when no descriptor could be made, `Fd` is -1, a poll on
/// it waits out its time and `Notify` and `Drain` do nothing.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void Notify();
    /// Forgets the notifications so far; the descriptor is not readable until the next one.
    void Drain();
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

#pragma once

#include "WakeSignal.h"

#include <atomic>

/// A one-way switch that ends blocking waits at once: raising it makes its descriptor readable for good, so
/// a wait that polls the descriptor beside its socket (see `socketwait`) wakes up. It cannot be lowered
/// again; a new attempt needs a new signal.
///
/// Threads: any thread raises and reads it. The object must outlive every wait on it.
class AbortSignal {
public:
    AbortSignal() = default;
    AbortSignal(const AbortSignal&) = delete;
    AbortSignal& operator=(const AbortSignal&) = delete;

    /// Raises the switch; harmless twice.
    void Raise();
    bool IsRaised() const { return raised_.load(); }
    /// The descriptor to poll for reading; -1 when none could be made (only `IsRaised` works then).
    int Fd() const { return wake_.Fd(); }

private:
    // Notified once and never drained, so its descriptor stays readable.
    WakeSignal wake_;
    std::atomic<bool> raised_{false};
};

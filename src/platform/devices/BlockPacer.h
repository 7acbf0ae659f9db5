#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

/// Holds a device without buffers to the pace of a real one: one block per block duration of the
/// monotonic clock, to deadlines counted from the start, so waiting late once does not shift the
/// following blocks. A caller more than a few blocks behind starts a new count from now (a real device
/// would have overrun or run dry).
///
/// Threads: `Start` and `WaitNext` on the device's thread; `Abort` from any thread wakes a waiting
/// `WaitNext` at once.
class BlockPacer {
public:
    using Clock = std::chrono::steady_clock;

    /// Blocks this far behind their deadline restart the count.
    static constexpr int kResyncBlocks = 5;

    /// firstAfterOneBlock: capture, whose first block is there one block after the start; playback takes
    /// its first block at the start.
    explicit BlockPacer(bool firstAfterOneBlock);

    /// Starts counting deadlines of the given period now.
    void Start(std::chrono::microseconds period);
    /// Waits for the next deadline and moves on to the one after; false when aborted.
    bool WaitNext();
    void Abort();
    bool Aborted() const;

private:
    std::chrono::microseconds period_{20000};
    bool firstAfterOneBlock_;
    Clock::time_point next_;
    mutable std::mutex mutex_;
    std::condition_variable abort_;
    bool aborted_ = false;
};

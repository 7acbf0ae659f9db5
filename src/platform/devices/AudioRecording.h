#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

/// What a file playback device was handed: every block with the moment it was handed over.
///
/// Threads: the device's thread adds blocks while any other thread reads or waits; every call holds the
/// recording's mutex. Shared (`shared_ptr`) between the factory, its devices and whoever reads it.
class AudioRecording {
public:
    struct Block {
        /// Microseconds of the monotonic clock (steady_clock) when the block was handed over.
        int64_t microseconds = 0;
        std::vector<int16_t> samples;
    };

    void Add(int64_t microseconds, const int16_t* samples, int count);

    size_t BlockCount() const;
    std::vector<Block> Blocks() const;
    /// The last count blocks (fewer when fewer were handed over), oldest first.
    std::vector<Block> LastBlocks(size_t count) const;
    /// Every sample handed over, in order.
    std::vector<int16_t> Samples() const;
    void Clear();

    /// Waits until at least count blocks are there; false when the time-out passed first.
    bool WaitForBlocks(size_t count, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    std::vector<Block> blocks_;
};

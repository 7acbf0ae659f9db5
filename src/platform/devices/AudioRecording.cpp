/*
 * Collects timed sample blocks under one mutex and hands out copies, so no reader holds a
 * reference into the vector while Add extends it. Add also wakes the threads in WaitForBlocks.
 */
#include "AudioRecording.h"

void AudioRecording::Add(int64_t microseconds, const int16_t* samples, int count) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        blocks_.push_back(Block{microseconds, std::vector<int16_t>(samples, samples + count)});
    }
    // Notified after the lock is released, so a woken thread can take it at once; all are woken
    // because each may wait for a different count.
    added_.notify_all();
}

size_t AudioRecording::BlockCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.size();
}

std::vector<AudioRecording::Block> AudioRecording::Blocks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
}

std::vector<AudioRecording::Block> AudioRecording::LastBlocks(size_t count) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Compared before subtracting because size_t would wrap: 10 blocks and count 3 start at 7, 2
    // blocks and count 3 at 0.
    const size_t from = blocks_.size() > count ? blocks_.size() - count : 0;
    return {blocks_.begin() + static_cast<std::ptrdiff_t>(from), blocks_.end()};
}

std::vector<int16_t> AudioRecording::Samples() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int16_t> all;
    for (const Block& block : blocks_) {
        all.insert(all.end(), block.samples.begin(), block.samples.end());
    }
    return all;
}

void AudioRecording::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.clear();
}

bool AudioRecording::WaitForBlocks(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return added_.wait_for(lock, timeout, [&] { return blocks_.size() >= count; });
}

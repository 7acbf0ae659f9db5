#include "SampleQueue.h"

#include <algorithm>
#include <cstring>
#include <mutex>

int SampleQueue::Append(const void* bytes, int n) {
    std::lock_guard<ZMutex> lock(mutex_);
    const int count = std::clamp(n, 0, kCapacity - queued_);
    std::memcpy(bytes_.data() + queued_, bytes, static_cast<size_t>(count));
    queued_ += count;
    return count;
}

int SampleQueue::Take(void* dst, int n) {
    std::lock_guard<ZMutex> lock(mutex_);
    const int count = std::clamp(n, 0, queued_);
    std::memcpy(dst, bytes_.data(), static_cast<size_t>(count));
    queued_ -= count;
    std::memmove(bytes_.data(), bytes_.data() + count, static_cast<size_t>(queued_));
    return count;
}

int SampleQueue::Queued() {
    std::lock_guard<ZMutex> lock(mutex_);
    return queued_;
}

void SampleQueue::Clear() {
    std::lock_guard<ZMutex> lock(mutex_);
    queued_ = 0;
}

int SampleQueue::KeepNewest(int n) {
    std::lock_guard<ZMutex> lock(mutex_);
    const int dropped = std::max(queued_ - std::max(n, 0), 0);
    queued_ -= dropped;
    std::memmove(bytes_.data(), bytes_.data() + dropped, static_cast<size_t>(queued_));
    return dropped;
}

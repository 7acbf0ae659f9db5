/*
 * A bounded byte queue for audio, shared between threads under one mutex. The oldest byte sits at
 * the start of the buffer: Append writes behind the last one, and removals close the gap by moving
 * the remaining bytes forward, so the content is one contiguous run. KeepNewest drops from the
 * front whatever it holds, while Shed picks the quietest blocks. Requests are clamped to what is
 * held or fits, and callers must use the returned count.
 */
#include "SampleQueue.h"

#include "AudioLevel.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <numeric>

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
    // memmove, because source and destination overlap when less than half of the content is taken.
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
    // A negative n counts as 0 and empties the queue; an n at or above the fill drops nothing.
    const int dropped = std::max(queued_ - std::max(n, 0), 0);
    queued_ -= dropped;
    std::memmove(bytes_.data(), bytes_.data() + dropped, static_cast<size_t>(queued_));
    return dropped;
}

int SampleQueue::Shed(int n, int blockBytes) {
    std::lock_guard<ZMutex> lock(mutex_);
    // An odd block size would split samples, and one too small could yield more blocks than the
    // fixed arrays below hold.
    if (blockBytes <= 0 || blockBytes % 2 != 0 || kCapacity / blockBytes > kMaxShedBlocks) {
        return 0;
    }
    int wanted = std::clamp(n, 0, queued_) & ~1;
    const int blocks = queued_ / blockBytes;
    // Blocks by loudness; a tie drops the later block first, so the nearer future plays as it came. Fixed
    // arrays: the playback thread allocates nothing.
    std::array<int, kMaxShedBlocks> order{};
    std::iota(order.begin(), order.begin() + blocks, 0);
    std::array<int, kMaxShedBlocks> level{};
    for (int b = 0; b < blocks; ++b) {
        level[static_cast<size_t>(b)] = MeanLevel(blockBytes, bytes_.data() + b * blockBytes);
    }
    std::sort(order.begin(), order.begin() + blocks, [&](int x, int y) {
        const int lx = level[static_cast<size_t>(x)];
        const int ly = level[static_cast<size_t>(y)];
        return lx != ly ? lx < ly : x > y;
    });
    // How many bytes leave each block: whole blocks first, then the rest from the next quietest.
    std::array<int, kMaxShedBlocks> cut{};
    // With 320-byte blocks and 400 bytes wanted, the quietest block loses all 320 and the next
    // quietest loses 80.
    for (int i = 0; i < blocks && wanted > 0; ++i) {
        const int take = std::min(wanted, blockBytes);
        cut[static_cast<size_t>(order[static_cast<size_t>(i)])] = take;
        wanted -= take;
    }
    int kept = 0;
    for (int b = 0; b < blocks; ++b) {
        const int keep = blockBytes - cut[static_cast<size_t>(b)];
        // A partly cut block keeps its beginning and loses its end. The write position never
        // passes the block being read, so blocks not yet moved stay intact.
        std::memmove(bytes_.data() + kept, bytes_.data() + b * blockBytes, static_cast<size_t>(keep));
        kept += keep;
    }
    // The part block behind the last whole one stays.
    const int tail = queued_ - blocks * blockBytes;
    std::memmove(bytes_.data() + kept, bytes_.data() + blocks * blockBytes, static_cast<size_t>(tail));
    kept += tail;
    // May be less than asked, since the part block is not cut: with 700 bytes queued in 320-byte
    // blocks, a request for 700 drops 640.
    const int dropped = queued_ - kept;
    queued_ = kept;
    return dropped;
}

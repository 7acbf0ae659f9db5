/*
 * Folds each packet's arrival into a running jitter estimate; the first packet only sets the
 * reference for the next.
 */
#include "ArrivalJitter.h"

#include <algorithm>
#include <cstdlib>

void ArrivalJitter::Arrived(uint64_t now, uint32_t timestamp) {
    if (started_) {
        const int64_t arrivalSpacing = static_cast<int64_t>(now - lastArrival_);
        // Timestamps wrap: their spacing is the signed 32-bit difference.
        const int64_t mediaSpacing =
            static_cast<int64_t>(static_cast<int32_t>(timestamp - lastTimestamp_)) *
            static_cast<int64_t>(kMicrosecondsPerUnit);
        // Packets 30000 microseconds apart with timestamps 160 apart (20000) differ by 10000,
        // which moves an estimate of 0 to 625.
        const int64_t spread = arrivalSpacing - mediaSpacing;
        const int64_t difference = std::min<int64_t>(spread < 0 ? -spread : spread, kMaxDifference);
        jitter_ += (static_cast<double>(difference) - jitter_) / 16.0;
    }
    started_ = true;
    lastArrival_ = now;
    lastTimestamp_ = timestamp;
}

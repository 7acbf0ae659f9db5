/*
 * Measures the loudness of an audio block by averaging sample magnitudes.
 */
#include "AudioLevel.h"

#include <cstdint>
#include <cstdlib>

int MeanLevel(int byteCount, const void* samples) {
    const int n = byteCount / 2;
    if (byteCount <= 0 || n == 0) {
        return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(samples);
    long long sum = 0;
    for (int i = 0; i < n; ++i) {
        // The cast restores the sign: bytes FF FF become -1 and add 1.
        const auto sample = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        sum += std::abs(static_cast<int>(sample));
    }
    return static_cast<int>(sum / n);
}

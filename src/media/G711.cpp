/*
 * Converts between 16-bit linear samples and mu-law bytes by plain arithmetic, one sample per call
 * when encoding and a whole buffer when decoding, with no state kept between calls.
 */
#include "G711.h"

#include <algorithm>

uint8_t LinearToUlaw(int16_t sample) {
    static constexpr int kSegmentEnds[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    int v = sample >> 2;
    int mask = 0xFF;
    if (v < 0) {
        v = -v;
        mask = 0x7F;
    }
    // Sample 1000 becomes 250, then 283 with the bias; that falls in segment 3 with step (283 >>
    // 4) & 15 = 1, so 0x31 ^ 0xFF = 0xCE is returned. UlawToLinear turns 0xCE back into 988.
    v = std::min(v, 8159) + 33;
    for (int segment = 0; segment < 8; ++segment) {
        if (v <= kSegmentEnds[segment]) {
            return static_cast<uint8_t>(((segment << 4) | ((v >> (segment + 1)) & 0x0F)) ^ mask);
        }
    }
    // Reached at full clip only: 8159 + 33 = 8192 is one past the last segment end.
    return static_cast<uint8_t>(0x7F ^ mask);
}

int UlawToLinear(int* capacity, const uint8_t* ulaw, int count, int16_t* samples) {
    if (capacity == nullptr || ulaw == nullptr || samples == nullptr || count < 0) {
        return 0;
    }
    // Doubled in 64 bits, so a huge count cannot overflow and slip under the capacity.
    if (2 * static_cast<int64_t>(count) > *capacity) {
        return 0;
    }
    *capacity = 2 * count;
    for (int i = 0; i < count; ++i) {
        const int u = ~ulaw[i] & 0xFF;
        const int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
        samples[i] = static_cast<int16_t>((u & 0x80) != 0 ? 0x84 - t : t - 0x84);
    }
    return 2 * count;
}

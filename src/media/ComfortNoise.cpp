#include "ComfortNoise.h"

namespace {

// Sixteen steps of the register: each yields its bit 0 and shifts in bit 0 XOR bit 20 at bit 22.
uint32_t advance(uint32_t s, int* out) {
    int bits = 0;
    for (int i = 0; i < 16; ++i) {
        bits = (bits << 1) | static_cast<int>(s & 1);
        const uint32_t feedback = (s & 1) ^ ((s >> 20) & 1);
        s = (s >> 1) | (feedback << 22);
    }
    *out = bits >> 12;
    return s;
}

}  // namespace

int ComfortNoise::NoiseSample() {
    uint32_t s = state_.load(std::memory_order_relaxed);
    int out = 0;
    while (!state_.compare_exchange_weak(s, advance(s, &out), std::memory_order_relaxed)) {
    }
    return out;
}

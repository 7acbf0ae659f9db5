#pragma once

#include <atomic>
#include <cstdint>

/// The comfort noise a player fills an underrun with: faint samples 0..15 from a 23-bit linear feedback
/// shift register that starts at 9 and is never reset.
///
/// One generator belongs to one call engine and is shared by all its players, so the sequence runs on
/// from call to call; two engines in one process keep apart. Any thread may draw samples (the register is
/// advanced atomically).
class ComfortNoise {
public:
    static constexpr uint32_t kInitialState = 9;

    /// The next sample, 0..15: the first four of sixteen register bits, the first one most significant.
    int NoiseSample();

private:
    std::atomic<uint32_t> state_{kInitialState};
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

/// The amplitude of the frequency's component in the samples (Goertzel): about A for a sine of
/// amplitude A at that frequency over whole periods, near 0 for one far from it.
double goertzelAmplitude(const int16_t* samples, size_t count, double frequency, int sampleRate = 8000);
double goertzelAmplitude(const std::vector<int16_t>& samples, double frequency, int sampleRate = 8000);

/// The lag in 0..maxLag at which `delayed` matches `reference` best (normalised cross-correlation):
/// delayed[i + lag] is closest to reference[i]. -1 when the signals are too short or silent.
int delayByCrossCorrelation(const std::vector<int16_t>& reference, const std::vector<int16_t>& delayed,
                            int maxLag);

/// Signal-to-noise ratio in dB of `received` against `reference` once received is moved back by the lag
/// found by cross-correlation (up to maxLag): the reference's power over the power of the difference,
/// over the overlap. Infinity for an exact copy; -1000 when no lag is found.
double snrAfterAlignment(const std::vector<int16_t>& reference, const std::vector<int16_t>& received,
                         int maxLag);

/// Peak signal-to-noise ratio in dB of two pictures of 8-bit values of the same size (planes or packed
/// pixels): 10 log10(255^2 / mean squared error); infinity when they are equal.
double psnr(const uint8_t* a, const uint8_t* b, size_t count);

}  // namespace testsupport

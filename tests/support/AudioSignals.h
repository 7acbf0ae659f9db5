#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

/// A sine tone, continuous across calls, for generators that fill block after block.
class ToneGenerator {
public:
    ToneGenerator(double frequency, double amplitude, int sampleRate = 8000);
    void fill(int16_t* samples, int count);

private:
    double step_;
    double amplitude_;
    double phase_ = 0;
};

/// count samples of a sine tone from phase 0.
std::vector<int16_t> makeTone(double frequency, double amplitude, size_t count, int sampleRate = 8000);

/// Deterministic noise (xorshift32): the same seed gives the same sequence on every platform, unlike the
/// standard distributions.
class NoiseGenerator {
public:
    explicit NoiseGenerator(uint32_t seed) : state_(seed != 0 ? seed : 1) {}
    /// Roughly Gaussian, unit variance (sum of four uniforms).
    double next();
    /// count samples of white noise of the given RMS, clipped to 16 bits.
    void fill(int16_t* samples, int count, double rms);

private:
    uint32_t state_;
};

std::vector<int16_t> makeNoise(size_t count, double rms, uint32_t seed);

/// v rounded and clipped to a 16-bit sample.
int16_t clipSample(double v);

}  // namespace testsupport

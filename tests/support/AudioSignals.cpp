/*
 * Makes test audio as 16-bit samples. The generators keep their phase or random state between
 * calls, so successive blocks join up, while makeTone and makeNoise start a new generator each
 * time.
 */
#include "AudioSignals.h"

#include <algorithm>
#include <cmath>

namespace testsupport {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

int16_t clipSample(double v) {
    // Clamping comes before rounding so that the cast cannot overflow: 40000 becomes 32767.
    return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

ToneGenerator::ToneGenerator(double frequency, double amplitude, int sampleRate)
    : step_(2 * kPi * frequency / sampleRate), amplitude_(amplitude) {}

void ToneGenerator::fill(int16_t* samples, int count) {
    for (int i = 0; i < count; ++i) {
        samples[i] = clipSample(amplitude_ * std::sin(phase_));
        // Wrapping at a full turn keeps the phase small, so long tones lose no precision.
        phase_ = std::fmod(phase_ + step_, 2 * kPi);
    }
}

std::vector<int16_t> makeTone(double frequency, double amplitude, size_t count, int sampleRate) {
    std::vector<int16_t> tone(count);
    ToneGenerator(frequency, amplitude, sampleRate).fill(tone.data(), static_cast<int>(count));
    return tone;
}

double NoiseGenerator::next() {
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        sum += static_cast<double>(state_) / 4294967296.0 - 0.5;
    }
    // Each uniform has variance 1/12, four together 1/3, so the factor brings the variance to 1;
    // values stay within about ±3.46.
    return sum * std::sqrt(3.0);
}

void NoiseGenerator::fill(int16_t* samples, int count, double rms) {
    for (int i = 0; i < count; ++i) {
        samples[i] = clipSample(rms * next());
    }
}

std::vector<int16_t> makeNoise(size_t count, double rms, uint32_t seed) {
    std::vector<int16_t> noise(count);
    NoiseGenerator(seed).fill(noise.data(), static_cast<int>(count), rms);
    return noise;
}

}  // namespace testsupport

#include "EchoPathDetector.h"

#include <algorithm>

namespace {

/// The frame at half the rate, scaled to +-1: each pair of samples averaged. Returns its energy.
float halved(const int16_t* samples, int count, float* out) {
    constexpr float kScale = 0.5f / 32768;
    float energy = 0;
    for (int n = 0; n < count / 2; ++n) {
        out[n] = (static_cast<float>(samples[2 * n]) + static_cast<float>(samples[2 * n + 1])) * kScale;
        energy += out[n] * out[n];
    }
    return energy;
}

}  // namespace

bool EchoPathDetector::Frame(const int16_t* farEnd, const int16_t* captured) {
    std::move(far_.begin() + kHalfFrame, far_.end(), far_.begin());
    float* newest = far_.data() + kHalfLags;
    const float farFrameEnergy = halved(farEnd, kFrameSamples, newest);
    const float nearFrameEnergy = halved(captured, kFrameSamples, near_.data());
    nearEnergy_ = kSmoothing * nearEnergy_ + nearFrameEnergy;

    // The energy of the far end under the frame at each delay slides along: one sample in, one out.
    float windowEnergy = farFrameEnergy;
    float bestShare = 0;
    for (int lag = 0; lag < kHalfLags; ++lag) {
        const float* delayed = newest - lag;
        // Eight partial sums, so the compiler may keep them in vector lanes.
        float partial[8] = {};
        for (int n = 0; n < kHalfFrame; n += 8) {
            for (int j = 0; j < 8; ++j) {
                partial[j] += delayed[n + j] * near_[static_cast<size_t>(n + j)];
            }
        }
        const float frameCorrelation = ((partial[0] + partial[1]) + (partial[2] + partial[3])) +
                                       ((partial[4] + partial[5]) + (partial[6] + partial[7]));
        float& correlation = correlation_[static_cast<size_t>(lag)];
        float& energy = farEnergy_[static_cast<size_t>(lag)];
        correlation = kSmoothing * correlation + frameCorrelation;
        energy = kSmoothing * energy + windowEnergy;
        const float out = delayed[kHalfFrame - 1];
        const float in = delayed[-1];
        windowEnergy = std::max(windowEnergy + in * in - out * out, 0.0f);
        const float normaliser = energy * nearEnergy_;
        if (normaliser > 0 && correlation * correlation > bestShare * normaliser) {
            bestShare = correlation * correlation / normaliser;
        }
    }

    if (farFrameEnergy < kSilentEnergy || nearFrameEnergy < kSilentEnergy) {
        return echoPath_;
    }
    if (bestShare > kOnShare) {
        echoPath_ = true;
        framesWithout_ = 0;
    } else if (echoPath_ && ++framesWithout_ >= kHoldFrames) {
        echoPath_ = false;
    }
    return echoPath_;
}

#include "EchoPathDetector.h"

#include <algorithm>

bool EchoPathDetector::Frame(const int16_t* farEnd, const int16_t* captured) {
    constexpr float kScale = 1.0f / 32768;
    std::move(far_.begin() + kFrameSamples, far_.end(), far_.begin());
    float* newest = far_.data() + kMaxLagSamples;
    float farFrameEnergy = 0;
    for (int n = 0; n < kFrameSamples; ++n) {
        newest[n] = static_cast<float>(farEnd[n]) * kScale;
        farFrameEnergy += newest[n] * newest[n];
    }
    float nearFrameEnergy = 0;
    for (int n = 0; n < kFrameSamples; ++n) {
        near_[static_cast<size_t>(n)] = static_cast<float>(captured[n]) * kScale;
        nearFrameEnergy += near_[static_cast<size_t>(n)] * near_[static_cast<size_t>(n)];
    }
    nearEnergy_ = kSmoothing * nearEnergy_ + nearFrameEnergy;

    // The energy of the far end under the frame at each delay slides along: one sample in, one out.
    float windowEnergy = farFrameEnergy;
    float bestShare = 0;
    for (int lag = 0; lag < kMaxLagSamples; ++lag) {
        const float* delayed = newest - lag;
        // Eight partial sums, so the compiler may keep them in vector lanes.
        float partial[8] = {};
        for (int n = 0; n < kFrameSamples; n += 8) {
            for (int j = 0; j < 8; ++j) {
                partial[j] += delayed[n + j] * near_[static_cast<size_t>(n + j)];
            }
        }
        const float frameCorrelation =
            ((partial[0] + partial[1]) + (partial[2] + partial[3])) + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
        float& correlation = correlation_[static_cast<size_t>(lag)];
        float& energy = farEnergy_[static_cast<size_t>(lag)];
        correlation = kSmoothing * correlation + frameCorrelation;
        energy = kSmoothing * energy + windowEnergy;
        const float out = delayed[kFrameSamples - 1];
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

#pragma once

#include "media/EchoEngine.h"

#include <cstdint>
#include <vector>

namespace mediatest {

/// Records every far-end frame it is given and marks each captured frame it processes by subtracting
/// the far end from it, so a test sees which samples went through it and in place.
class FakeEchoEngine : public EchoEngine {
public:
    explicit FakeEchoEngine(std::vector<std::vector<int16_t>>* farFrames) : farFrames_(farFrames) {}

    bool ProcessFrame(const int16_t* farEnd, int16_t* captured) override {
        farFrames_->emplace_back(farEnd, farEnd + kFrameSamples);
        for (int i = 0; i < kFrameSamples; ++i) {
            captured[i] = static_cast<int16_t>(captured[i] - farEnd[i]);
        }
        return true;
    }

private:
    std::vector<std::vector<int16_t>>* farFrames_;
};

}  // namespace mediatest

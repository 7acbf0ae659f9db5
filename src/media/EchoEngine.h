#pragma once

#include <cstdint>

/// The acoustic echo canceller an `EchoCanceller` feeds: one 20 ms frame (160 samples at 8 kHz) at a
/// time, the audio played at the same moment first.
///
/// Threads: called by the capture thread only. Owned by its `EchoCanceller`.
class EchoEngine {
public:
    static constexpr int kFrameSamples = 160;

    virtual ~EchoEngine() = default;

    /// Removes the echo of farEnd (the 160 samples handed to the speaker) from captured (160 samples) in
    /// place, the sound card's delay being 30 ms. False when the engine refuses the frame or part of it;
    /// what it refused stays as captured.
    virtual bool ProcessFrame(const int16_t* farEnd, int16_t* captured) = 0;
};

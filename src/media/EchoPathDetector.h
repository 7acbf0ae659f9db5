#pragma once

#include <array>
#include <cstdint>

/// Tells whether the microphone hears the far end at all: whether there is an echo path for a canceller
/// to remove. Each 20 ms frame of captured audio is correlated with the far end played over the last
/// `kMaxLagSamples` (the delays a canceller can follow), both taken at half the rate (each pair of samples
/// averaged: voice lies mostly below 2 kHz); the correlations, and the energies they are normalised by, are
/// smoothed over about ten frames. An echo path is found when, at some delay, the
/// normalised correlation squared (the share of the captured power the far end explains) passes `kOnShare`;
/// it is kept until `kHoldFrames` frames in which both sides carry sound have passed without such a delay,
/// so double talk over a real echo path does not lose it. Frames in which either side is silent decide
/// nothing.
///
/// Why: without an echo path (a headset, file devices) a canceller's suppressor still takes the far end's
/// onsets for echo and eats the near end's voice while both talk; its output is used only while there is
/// something to cancel.
///
/// Thread: no lock; the capture thread alone. About 41,000 multiply-adds a frame.
class EchoPathDetector {
public:
    static constexpr int kFrameSamples = 160;
    /// 128 ms at 8 kHz.
    static constexpr int kMaxLagSamples = 1024;
    static constexpr float kOnShare = 0.1f;
    /// 5 s of frames with sound on both sides.
    static constexpr int kHoldFrames = 250;

    /// Takes one frame of the far end (what was played) and of the capture (before any cancelling);
    /// whether an echo path is known now.
    bool Frame(const int16_t* farEnd, const int16_t* captured);
    bool EchoPath() const { return echoPath_; }

private:
    /// The frame and the reach at half the rate.
    static constexpr int kHalfFrame = kFrameSamples / 2;
    static constexpr int kHalfLags = kMaxLagSamples / 2;

    static constexpr float kSmoothing = 0.9f;
    /// Frame energy (of samples scaled to +-1, at half the rate) below which a side counts as silent:
    /// about -60 dBFS.
    static constexpr float kSilentEnergy = 1e-6f * kHalfFrame;

    std::array<float, kHalfLags + kHalfFrame> far_{};
    std::array<float, kHalfFrame> near_{};
    std::array<float, kHalfLags> correlation_{};
    std::array<float, kHalfLags> farEnergy_{};
    float nearEnergy_ = 0;
    bool echoPath_ = false;
    int framesWithout_ = 0;
};

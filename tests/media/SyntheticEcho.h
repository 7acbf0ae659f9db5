#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mediatest {

/// A synthetic echo path at 8 kHz: speech-shaped noise played to the speaker (noise with speech's
/// spectral tilt, switched on and off at a syllable rate) and what the microphone hears of it, the far end
/// delayed and attenuated over a faint noise floor. The same seed gives the same signals everywhere.
struct EchoScene {
    std::vector<int16_t> farEnd;
    std::vector<int16_t> captured;
};

/// seconds of audio; the echo comes back delaySamples late at gain (0.5 is about -6 dB).
EchoScene makeEchoScene(int seconds, int delaySamples, double gain);

/// Echo return loss enhancement in dB: the captured power over the power left after cancellation, both
/// from sample `from` on.
double erleDb(const std::vector<int16_t>& captured, const std::vector<int16_t>& cancelled, size_t from);

}  // namespace mediatest

/*
 * Builds a repeatable far-end signal with its delayed, noisy echo, and measures how much of an
 * echo a canceller removed. makeEchoScene fills the far end first and derives the captured signal
 * from it; erleDb later compares that captured signal with the canceller's output.
 */
#include "SyntheticEcho.h"

#include "support/AudioSignals.h"

#include <algorithm>
#include <cmath>

namespace mediatest {

EchoScene makeEchoScene(int seconds, int delaySamples, double gain) {
    constexpr int kRate = 8000;
    constexpr double kPi = 3.14159265358979323846;
    const size_t n = static_cast<size_t>(seconds) * kRate;
    // Fixed seeds make each call repeat the same noise, and a second generator keeps the room
    // noise separate from the voice.
    testsupport::NoiseGenerator voice(0x2545F491u);
    testsupport::NoiseGenerator room(0x9E3779B9u);
    EchoScene scene;
    scene.farEnd.resize(n);
    scene.captured.resize(n);
    double lowPass = 0;
    double previous = 0;
    double highPass = 0;
    for (size_t i = 0; i < n; ++i) {
        // A one-pole low pass gives the fall of about 6 dB per octave above a few hundred hertz, a DC
        // blocker removes the rumble below; syllables come about four times a second.
        lowPass = voice.next() + 0.85 * lowPass;
        highPass = lowPass - previous + 0.97 * highPass;
        // Must follow the high-pass step, or the difference there would be zero.
        previous = lowPass;
        const double t = static_cast<double>(i) / kRate;
        const double syllable =
            std::max(0.0, std::sin(2 * kPi * 2.1 * t)) + 0.3 * std::sin(2 * kPi * 0.37 * t);
        const double envelope = std::clamp(syllable, 0.05, 1.0);
        scene.farEnd[i] = testsupport::clipSample(1800.0 * envelope * highPass);
    }
    for (size_t i = 0; i < n; ++i) {
        // With a delay of 800, samples 0-799 hold only room noise; the test also keeps the index
        // from going below zero.
        const double echo =
            i >= static_cast<size_t>(delaySamples) ? gain * scene.farEnd[i - delaySamples] : 0.0;
        scene.captured[i] = testsupport::clipSample(echo + 8.0 * room.next());
    }
    return scene;
}

double erleDb(const std::vector<int16_t>& captured, const std::vector<int16_t>& cancelled, size_t from) {
    double in = 0;
    double out = 0;
    for (size_t i = from; i < captured.size() && i < cancelled.size(); ++i) {
        in += static_cast<double>(captured[i]) * captured[i];
        out += static_cast<double>(cancelled[i]) * cancelled[i];
    }
    // Adding 1 avoids dividing by zero and taking the logarithm of zero, so silence on both sides,
    // or a start past the end, gives 0 dB.
    return 10.0 * std::log10((in + 1.0) / (out + 1.0));
}

}  // namespace mediatest

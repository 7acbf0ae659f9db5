/*
 * Checks the signal measures on made-up tones, noise and flat pictures whose results can be worked
 * out by hand, and checks that a tone generated in blocks equals one made in a single call.
 */
#include "support/AudioSignals.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace testsupport;

TEST(SignalMeasuresTest, GoertzelMeasuresTheToneAtItsFrequencyOnly) {
    // 800 samples at 8 kHz are whole periods of both frequencies.
    std::vector<int16_t> mix = makeTone(1000, 3000, 800);
    const std::vector<int16_t> other = makeTone(1500, 1000, 800);
    for (size_t i = 0; i < mix.size(); ++i) {
        mix[i] = static_cast<int16_t>(mix[i] + other[i]);
    }
    EXPECT_NEAR(goertzelAmplitude(mix, 1000), 3000, 30);
    EXPECT_NEAR(goertzelAmplitude(mix, 1500), 1000, 30);
    // 2000 Hz makes 200 whole periods in the 800 samples, so the two tones cancel out at it and
    // little but rounding is left.
    EXPECT_LT(goertzelAmplitude(mix, 2000), 30);
    EXPECT_LT(goertzelAmplitude(makeNoise(8000, 1000, 7), 1000), 60);
}

TEST(SignalMeasuresTest, ToneGeneratorContinuesAcrossBlocks) {
    ToneGenerator generator(1000, 8000);
    std::vector<int16_t> blocks(800);
    // Five blocks of 160 make up the 800 samples; the size must stay a multiple of the block, or
    // the last fill would run past the end.
    for (size_t at = 0; at < blocks.size(); at += 160) {
        generator.fill(blocks.data() + at, 160);
    }
    EXPECT_EQ(blocks, makeTone(1000, 8000, 800));
}

TEST(SignalMeasuresTest, DelayAndSnrAfterAlignment) {
    const std::vector<int16_t> reference = makeNoise(4000, 2000, 11);
    // The 137 zeros in front move reference sample i to i + 137, so 137 is the lag to find, well
    // within the limit of 400.
    std::vector<int16_t> delayed(137, 0);
    delayed.insert(delayed.end(), reference.begin(), reference.end());
    EXPECT_EQ(delayByCrossCorrelation(reference, delayed, 400), 137);
    EXPECT_TRUE(std::isinf(snrAfterAlignment(reference, delayed, 400)));

    // Noise at a tenth of the amplitude is 20 dB down.
    const std::vector<int16_t> hiss = makeNoise(delayed.size(), 200, 99);
    for (size_t i = 0; i < delayed.size(); ++i) {
        delayed[i] = static_cast<int16_t>(delayed[i] + hiss[i]);
    }
    EXPECT_EQ(delayByCrossCorrelation(reference, delayed, 400), 137);
    // A tenth of the amplitude is a hundredth of the power, and 10 log10(100) is 20; the tolerance
    // allows for the noise being random.
    EXPECT_NEAR(snrAfterAlignment(reference, delayed, 400), 20, 0.5);

    // Silence has no energy at any lag, so each one is skipped and the initial -1 is returned.
    EXPECT_EQ(delayByCrossCorrelation(reference, std::vector<int16_t>(4000, 0), 400), -1);
}

TEST(SignalMeasuresTest, PsnrOfTwoPictures) {
    std::vector<uint8_t> a(64 * 48, 100);
    std::vector<uint8_t> b = a;
    EXPECT_TRUE(std::isinf(psnr(a.data(), b.data(), a.size())));
    for (auto& v : b) {
        v = 110;  // a mean squared error of 100
    }
    // 65025 / 100 is 650.25, which gives about 28.13 dB.
    EXPECT_NEAR(psnr(a.data(), b.data(), a.size()), 10 * std::log10(255.0 * 255.0 / 100), 1e-9);
}

}  // namespace

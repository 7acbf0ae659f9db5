/*
 * Checks the mean magnitude of 16-bit sample blocks against worked values, and the comfort noise
 * generator's fixed opening sequence, per-object state and range.
 */
#include "media/AudioLevel.h"
#include "media/ComfortNoise.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(AudioLevelTest, MeanLevelOfBlocks) {
    // The signed sum is zero, so a level of 1000 shows that magnitudes are averaged.
    std::vector<int16_t> alternating(160);
    for (size_t i = 0; i < alternating.size(); ++i) {
        alternating[i] = static_cast<int16_t>(i % 2 == 0 ? 1000 : -1000);
    }
    // Magnitudes 32768 and 32767 average 32767.5, cut to 32767; the first does not fit in int16_t.
    const std::vector<int16_t> extremes = {-32768, 32767};
    const std::vector<int16_t> truncated = {3, -4, 4};  // 10 / 3 rounds down
    struct Case {
        int bytes;
        const void* samples;
        int level;
    } cases[] = {
        {320, alternating.data(), 1000}, {0, alternating.data(), 0},
        {-2, alternating.data(), 0},     {1, alternating.data(), 0},  // no whole sample
        {4, extremes.data(), 32767},     {6, truncated.data(), 3},
        {7, truncated.data(), 3},  // the odd byte is not read
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeanLevel(c.bytes, c.samples), c.level) << c.bytes << " bytes";
    }
}

TEST(AudioLevelTest, ComfortNoiseSequenceAndEnginesKeepApart) {
    ComfortNoise first;
    ComfortNoise second;
    const int expected[] = {9, 0, 0, 4, 9, 6, 5, 8};
    for (int value : expected) {
        EXPECT_EQ(first.NoiseSample(), value);
    }
    // A second engine's generator starts from the beginning, whatever the first one drew.
    EXPECT_EQ(second.NoiseSample(), 9);
    // The receive fixture's loudBlocks() takes any sample outside 0..15 for audio, so noise beyond
    // that range would be counted as heard blocks.
    for (int i = 0; i < 100000; ++i) {
        const int sample = first.NoiseSample();
        ASSERT_GE(sample, 0);
        ASSERT_LE(sample, 15);
    }
}

}  // namespace

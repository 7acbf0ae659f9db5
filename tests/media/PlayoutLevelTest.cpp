#include "media/ArrivalJitter.h"
#include "media/PlayoutLevel.h"
#include "media/SampleQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = PlayoutLevel::kBlockBytes;

/// A block of 160 samples all of one value.
std::vector<int16_t> block(int16_t value) {
    return std::vector<int16_t>(kBlock / 2, value);
}

/// The queue's samples, taken out of it.
std::vector<int16_t> drain(SampleQueue& queue) {
    std::vector<int16_t> samples(static_cast<size_t>(queue.Queued() / 2));
    queue.Take(samples.data(), queue.Queued());
    return samples;
}

}  // namespace

// Shedding takes silence and comfort noise before speech, and the quietest speech before louder, whole
// blocks first and then the end of the next quietest; the part block at the back stays.
TEST(PlayoutLevelTest, ShedQuietestBlocksFirst) {
    // Levels by block: speech 3000, silence 0, comfort noise 9, speech 500, speech 3000; then 40 bytes.
    const int16_t levels[] = {3000, 0, 9, 500, 3000};
    struct Row {
        int shed;
        std::vector<int16_t> left;  ///< what plays afterwards, block by block (a part block as samples)
    } rows[] = {
        {320, {3000, 9, 500, 3000}},
        {640, {3000, 500, 3000}},
        {800, {3000, -500, 3000}},  // -500: the first 80 samples of the 500 block
        {1600, {}},                 // everything whole; the part block stays
        {0, {3000, 0, 9, 500, 3000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shed);
        SampleQueue queue;
        for (int16_t level : levels) {
            queue.Append(block(level).data(), kBlock);
        }
        const std::vector<int16_t> tail(20, 7);
        queue.Append(tail.data(), 40);
        EXPECT_EQ(queue.Shed(row.shed, kBlock), row.shed);
        std::vector<int16_t> expected;
        for (int16_t level : row.left) {
            const std::vector<int16_t> samples =
                level < 0 ? std::vector<int16_t>(80, static_cast<int16_t>(-level)) : block(level);
            expected.insert(expected.end(), samples.begin(), samples.end());
        }
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(drain(queue), expected);
    }
}

// The target is a block and a cushion of twice the arrival jitter (half a block at least); only what stays
// above it for a second of turns is shed (200 ms when two blocks or more above), and a turn near the target
// starts the count again.
TEST(PlayoutLevelTest, WhatStaysAboveTheTargetForASecondIsShed) {
    PlayoutLevel level;
    const int target = kBlock + kBlock / 2;
    EXPECT_EQ(level.TargetBytes(), target);
    struct Step {
        int turns;
        int queued;
        int shedOnLast;
    } steps[] = {
        {49, target + kBlock, 0},
        {1, target, 0},  // near the target: counting starts again
        {49, target + kBlock, 0},
        {1, target + 300, 300},  // the lowest of the second
        {50, target + 60, 0},    // less than 5 ms above is left alone
        {9, 6 * kBlock, 0},
        {1, 5 * kBlock, 5 * kBlock - target},  // far above: the lowest of 200 ms
    };
    for (const Step& step : steps) {
        for (int i = 0; i < step.turns; ++i) {
            const int shed = level.Turn(step.queued);
            EXPECT_EQ(shed, i + 1 == step.turns ? step.shedOnLast : 0) << step.queued << " turn " << i;
        }
    }
    // 20 ms of jitter asks for a cushion of 40 ms; 80 ms for no more than the most.
    level.SetJitter(20000);
    EXPECT_EQ(level.TargetBytes(), kBlock + 640);
    level.SetJitter(80000);
    EXPECT_EQ(level.TargetBytes(), kBlock + PlayoutLevel::kMaxCushionBytes);
}

TEST(PlayoutLevelTest, ArrivalJitterFollowsRfc3550AndFadesAfterABurst) {
    ArrivalJitter jitter;
    uint64_t now = 1000000;
    uint32_t timestamp = 4000000000u;  // wraps on the way
    for (int i = 0; i < 100; ++i, now += 20000, timestamp += 160) {
        jitter.Arrived(now, timestamp);
    }
    EXPECT_EQ(jitter.Microseconds(), 0u);
    // The next packet 200 ms late, then ten at once.
    now += 200000;
    for (int i = 0; i < 10; ++i, timestamp += 160) {
        jitter.Arrived(now, timestamp);
    }
    const uint64_t burst = jitter.Microseconds();
    EXPECT_GT(burst, 12000u);  // 200,000 / 16 from the first alone
    for (int i = 0; i < 50; ++i, now += 20000, timestamp += 160) {
        jitter.Arrived(now, timestamp);
    }
    EXPECT_LT(jitter.Microseconds(), burst / 20);
}

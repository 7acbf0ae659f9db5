#include "media/ArrivalJitter.h"
#include "media/PlayoutLevel.h"
#include "media/SampleQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

/// The player's turns without its thread or device: packets of `packetBlocks` blocks arrive as the script
/// says, and each turn sheds what the level asks and takes one block, as the playback thread does.
class ScriptedPlayout {
public:
    explicit ScriptedPlayout(int packetBlocks) : packetBlocks_(packetBlocks) {}

    /// One turn: `packets` packets arrive before it. The queue's blocks after the turn's shed (before it
    /// takes its block).
    double turn(int packets) {
        const std::vector<int16_t> packet(static_cast<size_t>(packetBlocks_ * kBlock / 2), 1000);
        for (int i = 0; i < packets; ++i) {
            queue_.Append(packet.data(), packetBlocks_ * kBlock);
            level_.SetPacketBytes(packetBlocks_ * kBlock);
        }
        const int excess = level_.Turn(queue_.Queued());
        if (excess > 0) {
            queue_.Shed(excess, kBlock);
        }
        const double held = queue_.Queued() / static_cast<double>(kBlock);
        std::vector<int16_t> taken(kBlock / 2);
        queue_.Take(taken.data(), kBlock);
        return held;
    }
    /// Turns of the steady pace: one packet every packetBlocks turns; the most blocks held over them.
    double steady(int turns) {
        double most = 0;
        for (int i = 0; i < turns; ++i, ++phase_) {
            most = std::max(most, turn(phase_ % packetBlocks_ == 0 ? 1 : 0));
        }
        return most;
    }

    PlayoutLevel level_;

private:
    const int packetBlocks_;
    SampleQueue queue_;
    int phase_ = 0;
};

}  // namespace

// A late burst after the queue ran dry (the peer's sender, the wire or the receive thread stalled, and
// comfort noise filled the gap) is late audio: it is shed at the first turn it stands a block above the
// target, not 200 ms later. Without a run dry, the same excess still waits for the windows above; a
// stream that resumes after a long pause is not touched, and many-block packets are judged by their lowest
// point over one packet.
TEST(PlayoutLevelTest, LateAudioAfterTheQueueRanDryIsShedAtOnce) {
    const double target = 1.5;  // blocks: the block a turn takes and the least cushion
    {
        SCOPED_TRACE("one-block packets, 100 ms stall");
        ScriptedPlayout playout(1);
        EXPECT_LE(playout.steady(100), target);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(playout.turn(0), 0);  // nothing came: comfort noise
        }
        EXPECT_LE(playout.turn(6), target);  // the five late blocks and the next, shed on arrival
        EXPECT_LE(playout.steady(50), target);
    }
    {
        SCOPED_TRACE("the same excess with no run dry waits 200 ms");
        ScriptedPlayout playout(1);
        EXPECT_LE(playout.steady(100), target);
        EXPECT_EQ(playout.turn(6), 6);
        for (int i = 2; i < PlayoutLevel::kShortWindowTurns; ++i) {
            EXPECT_EQ(playout.turn(1), 6) << "turn " << i;
        }
        EXPECT_LE(playout.turn(1), target);
    }
    {
        SCOPED_TRACE("a stream that resumes after a pause");
        ScriptedPlayout playout(1);
        playout.steady(20);
        for (int i = 0; i < 100; ++i) {
            playout.turn(0);
        }
        EXPECT_EQ(playout.steady(60), 1);  // each block played as it comes, none shed
    }
    {
        SCOPED_TRACE("ten-block packets");
        ScriptedPlayout playout(10);
        EXPECT_EQ(playout.steady(200), 10);  // a packet's worth after each arrival: nothing shed
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(playout.turn(0), 0);  // the next packet comes 60 ms late
        }
        // A late packet is not cut on arrival: its blocks drain by themselves until the next, on time seven
        // turns later; the three blocks still held at its lowest point are what goes.
        EXPECT_EQ(playout.turn(1), 10);
        double most = 0;
        for (int i = 1; i < 60; ++i) {
            const double held = playout.turn(i % 10 == 7 ? 1 : 0);
            most = i >= 10 ? std::max(most, held) : most;
        }
        EXPECT_LE(most, 10 + target);
    }
}

#include "FakeEchoEngine.h"
#include "SyntheticEcho.h"
#include "support/AudioSignals.h"

#include "media/EchoCanceller.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

using mediatest::FakeEchoEngine;

namespace {

std::vector<int16_t> ramp(int n, int first) {
    std::vector<int16_t> samples(static_cast<size_t>(n));
    std::iota(samples.begin(), samples.end(), static_cast<int16_t>(first));
    return samples;
}

std::vector<int16_t> joined(std::vector<int16_t> a, const std::vector<int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class EchoCancellerFrames : public ::testing::Test {
protected:
    std::vector<std::vector<int16_t>> farFrames;
    EchoCanceller canceller{std::make_unique<FakeEchoEngine>(&farFrames)};
};

}  // namespace

TEST_F(EchoCancellerFrames, FarEndIsTakenInOrderAndZeroFilled) {
    struct Case {
        const char* name;
        int stored;
        int block;
        std::vector<std::vector<int16_t>> frames;  // far-end frames the engine sees
        int left;                                  // far-end samples still stored
    };
    const std::vector<Case> cases = {
        {"nothing stored", 0, 160, {std::vector<int16_t>(160, 0)}, 0},
        {"200 stored, 160 taken", 200, 160, {ramp(160, 1)}, 40},
        {"100 stored, 160 taken", 100, 160, {joined(ramp(100, 1), std::vector<int16_t>(60, 0))}, 0},
        {"block of 100: far end taken, no frame", 150, 100, {}, 50},
        {"block of 400: two frames, tail left", 500, 400, {ramp(160, 1), ramp(160, 161)}, 100},
    };
    for (const Case& c : cases) {
        farFrames.clear();
        canceller.ResetFarEnd();
        const std::vector<int16_t> played = ramp(c.stored, 1);
        ASSERT_TRUE(canceller.AddFarEnd(played.data(), c.stored)) << c.name;
        std::vector<int16_t> block(static_cast<size_t>(c.block), 1000);
        canceller.Process(block.data(), c.block);
        EXPECT_EQ(farFrames, c.frames) << c.name;
        EXPECT_EQ(canceller.FarEndCount(), c.left) << c.name;
        // Frames are processed in place; samples behind the last whole frame stay as captured.
        for (size_t i = 0; i < block.size(); ++i) {
            const size_t frame = i / 160;
            const int expected = frame < c.frames.size() ? 1000 - c.frames[frame][i % 160] : 1000;
            ASSERT_EQ(block[i], expected) << c.name << " at " << i;
        }
    }
}

TEST_F(EchoCancellerFrames, SamplesLeftOverComeFirstInTheNextBlock) {
    const std::vector<int16_t> played = ramp(200, 1);
    ASSERT_TRUE(canceller.AddFarEnd(played.data(), 200));
    std::vector<int16_t> block(160, 0);
    canceller.Process(block.data(), 160);
    const std::vector<int16_t> more = ramp(50, 500);
    ASSERT_TRUE(canceller.AddFarEnd(more.data(), 50));
    canceller.Process(block.data(), 160);
    ASSERT_EQ(farFrames.size(), 2u);
    EXPECT_EQ(farFrames[1], joined(joined(ramp(40, 161), ramp(50, 500)), std::vector<int16_t>(70, 0)));
}

TEST_F(EchoCancellerFrames, StoreRefusesWhatDoesNotFitAndFreesWhatWasUsed) {
    const std::vector<int16_t> played(EchoCanceller::kStoreSamples, 3);
    ASSERT_TRUE(canceller.AddFarEnd(played.data(), EchoCanceller::kStoreSamples - 100));
    EXPECT_FALSE(canceller.AddFarEnd(played.data(), 101));
    EXPECT_EQ(canceller.FarEndCount(), EchoCanceller::kStoreSamples - 100);
    EXPECT_TRUE(canceller.AddFarEnd(played.data(), 100));
    EXPECT_FALSE(canceller.AddFarEnd(played.data(), 1));

    std::vector<int16_t> block(160, 0);
    canceller.Process(block.data(), 160);
    EXPECT_TRUE(canceller.AddFarEnd(played.data(), 160));
    EXPECT_FALSE(canceller.AddFarEnd(played.data(), 1));
    EXPECT_FALSE(canceller.AddFarEnd(played.data(), EchoCanceller::kStoreSamples + 1));
}

TEST_F(EchoCancellerFrames, BlockLongerThanTheStoreKeepsItsFrames) {
    const int n = 70000;  // 437 whole frames and 80 samples
    const std::vector<int16_t> played = ramp(1000, 1);
    ASSERT_TRUE(canceller.AddFarEnd(played.data(), 1000));
    std::vector<int16_t> block(n, 9);
    canceller.Process(block.data(), n);
    EXPECT_EQ(farFrames.size(), 437u);
    EXPECT_EQ(farFrames[0], ramp(160, 1));
    EXPECT_EQ(farFrames[436], std::vector<int16_t>(160, 0));
    EXPECT_EQ(block[n - 81], 9);  // last sample of the last whole frame: far end was zero there
    EXPECT_EQ(block[n - 1], 9);
    EXPECT_EQ(canceller.FarEndCount(), 0);
}

TEST(EchoCanceller, WithoutAnInstanceBlocksPassUnchanged) {
    EchoCanceller canceller(nullptr);
    EXPECT_FALSE(canceller.HasInstance());
    const std::vector<int16_t> played = ramp(300, 1);
    ASSERT_TRUE(canceller.AddFarEnd(played.data(), 300));
    std::vector<int16_t> block = ramp(160, -80);
    canceller.Process(block.data(), 160);
    EXPECT_EQ(block, ramp(160, -80));
    EXPECT_EQ(canceller.FarEndCount(), 140);
}

// The WebRTC canceller on a synthetic echo: 5 s of speech-shaped noise come back 30 ms late at -6 dB.
// Played blocks reach the far-end store as the playback thread hands them to the speaker, one 20 ms block
// ahead of the capture that holds their echo's start.
class WebRtcEcho : public ::testing::Test {
protected:
    static constexpr int kFrame = 160;

    double cancel(bool feedFarEnd) {
        const mediatest::EchoScene scene = mediatest::makeEchoScene(5, 240, 0.5);
        EchoCanceller canceller;
        EXPECT_TRUE(canceller.HasInstance());
        std::vector<int16_t> out = scene.captured;
        for (size_t at = 0; at + kFrame <= out.size(); at += kFrame) {
            if (feedFarEnd) {
                EXPECT_TRUE(canceller.AddFarEnd(scene.farEnd.data() + at, kFrame));
            }
            canceller.Process(out.data() + at, kFrame);
        }
        // The last three seconds, after the filter has converged.
        return mediatest::erleDb(scene.captured, out, 2 * 8000);
    }
};

TEST_F(WebRtcEcho, RemovesAtLeastTwelveDecibelsOfEcho) {
    const double erle = cancel(true);
    RecordProperty("erle_db", std::to_string(erle));
    EXPECT_GE(erle, 12.0);
}

// Both talk and nothing echoes: the far end plays a 600 Hz tone the microphone never hears while the near
// end says 1 kHz. The capture leaves the canceller as it came, onsets of the far end included.
TEST_F(WebRtcEcho, DoubleTalkWithoutAnEchoPathPassesUntouched) {
    EchoCanceller canceller;
    std::vector<int16_t> farEnd = testsupport::makeTone(600, 8000, 6 * 8000);
    // The far end pauses every other second, so each of its onsets is met again.
    for (size_t at = 0; at < farEnd.size(); ++at) {
        if ((at / 8000) % 2 == 1) {
            farEnd[at] = 0;
        }
    }
    const std::vector<int16_t> near = testsupport::makeTone(1000, 8000, farEnd.size());
    std::vector<int16_t> out = near;
    for (size_t at = 0; at + kFrame <= out.size(); at += kFrame) {
        ASSERT_TRUE(canceller.AddFarEnd(farEnd.data() + at, kFrame));
        canceller.Process(out.data() + at, kFrame);
    }
    EXPECT_EQ(out, near);
}

TEST_F(WebRtcEcho, WithoutTheFarEndNothingIsRemoved) {
    const double erle = cancel(false);
    EXPECT_LT(erle, 3.0);
    EXPECT_GT(erle, -3.0);
}

#include "SyntheticEcho.h"
#include "support/AudioSignals.h"

#include "media/EchoPathDetector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kFrame = EchoPathDetector::kFrameSamples;

/// Runs the frames of the two signals through a detector; per frame whether it knew an echo path.
std::vector<bool> detect(EchoPathDetector& detector, const std::vector<int16_t>& farEnd,
                         const std::vector<int16_t>& captured) {
    std::vector<bool> found;
    for (size_t at = 0; at + kFrame <= farEnd.size() && at + kFrame <= captured.size(); at += kFrame) {
        found.push_back(detector.Frame(farEnd.data() + at, captured.data() + at));
    }
    return found;
}

size_t firstFound(const std::vector<bool>& found) {
    for (size_t i = 0; i < found.size(); ++i) {
        if (found[i]) {
            return i;
        }
    }
    return found.size();
}

}  // namespace

TEST(EchoPathDetectorTest, AnEchoWithinReachIsFoundAtOnceAndTwoVoicesAloneNever) {
    struct Row {
        const char* scene;
        int delay;      ///< samples; -1: no echo, the near end talks (1 kHz) while the far end plays
        bool found;
    } rows[] = {
        {"echo 30 ms late at -6 dB", 240, true},
        {"echo an odd number of samples late", 333, true},
        {"echo at the end of the reach", EchoPathDetector::kMaxLagSamples - kFrame - 1, true},
        {"two tones, no echo", -2, false},
        {"speech-shaped far end, near tone, no echo", -1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scene);
        mediatest::EchoScene scene = mediatest::makeEchoScene(5, row.delay < 0 ? 0 : row.delay, 0.5);
        if (row.delay < 0) {
            scene.captured = testsupport::makeTone(1000, 8000, scene.farEnd.size());
        }
        if (row.delay == -2) {
            scene.farEnd = testsupport::makeTone(600, 8000, scene.farEnd.size());
        }
        EchoPathDetector detector;
        const std::vector<bool> found = detect(detector, scene.farEnd, scene.captured);
        if (row.found) {
            // Within the first quarter second of sound on both sides.
            EXPECT_LT(firstFound(found), 13u);
            EXPECT_TRUE(found.back());
        } else {
            EXPECT_EQ(firstFound(found), found.size());
        }
    }
}

TEST(EchoPathDetectorTest, AnEchoPathOutlastsDoubleTalkAndSilenceThenLapses) {
    const mediatest::EchoScene scene = mediatest::makeEchoScene(4, 240, 0.5);
    EchoPathDetector detector;
    ASSERT_TRUE(detect(detector, scene.farEnd, scene.captured).back());
    // Silence on the far end decides nothing, however long.
    const std::vector<int16_t> silence(10 * 8000, 0);
    EXPECT_EQ(firstFound(detect(detector, silence, scene.captured)), 0u);
    EXPECT_TRUE(detector.EchoPath());
    // Then the microphone hears only the near end while the far end plays: the path is kept for the
    // hold (double talk may drown the echo) and then given up.
    const mediatest::EchoScene farTalk = mediatest::makeEchoScene(8, 0, 0.5);
    const std::vector<int16_t> nearTone = testsupport::makeTone(1000, 8000, farTalk.farEnd.size());
    const std::vector<bool> after = detect(detector, farTalk.farEnd, nearTone);
    size_t lapsed = 0;
    while (lapsed < after.size() && after[lapsed]) {
        ++lapsed;
    }
    EXPECT_GE(lapsed + 1, static_cast<size_t>(EchoPathDetector::kHoldFrames));
    ASSERT_LT(lapsed, after.size());
    EXPECT_FALSE(after.back());
}

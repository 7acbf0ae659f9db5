#include "base/ZTime.h"
#include "media/ZFramePacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A manual clock whose sleeps move it on.
struct ManualClock {
    uint64_t now = 1'000'000'000;
    std::vector<uint64_t> sleeps;

    ZFramePacer pacer() {
        return ZFramePacer([this] { return now; },
                           [this](uint64_t microseconds) {
                               sleeps.push_back(microseconds);
                               now += microseconds;
                           });
    }
};

}  // namespace

TEST(ZFramePacer, SleepsTheRestOfThePeriodLessCarriedLateness) {
    struct Step {
        uint64_t work;  // microseconds between the previous wait (or restart) and this one
        int64_t sleep;  // -1: no sleep
        int64_t latenessAfter;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"10 ms of work", {{10000, 56666, 0}}},
        {"exactly one period", {{66666, -1, 0}}},
        {"100 ms late, then a short frame", {{100000, -1, 33334}, {10000, 56666 - 33334, 0}}},
        {"lateness larger than the next rest",
         {{200000, -1, 133334},
          {10000, -1, 133334 - 56666},
          {10000, -1, 133334 - 2 * 56666},
          {10000, 56666 - 20002, 0}}},
        {"one microsecond left", {{66665, 1, 0}}},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        ZFramePacer pacer = clock.pacer();
        pacer.Restart();
        for (const Step& step : c.steps) {
            clock.sleeps.clear();
            clock.now += step.work;
            pacer.Wait();
            if (step.sleep < 0) {
                EXPECT_TRUE(clock.sleeps.empty()) << c.name;
            } else {
                ASSERT_EQ(clock.sleeps.size(), 1u) << c.name;
                EXPECT_EQ(static_cast<int64_t>(clock.sleeps[0]), step.sleep) << c.name;
            }
            EXPECT_EQ(pacer.Lateness(), step.latenessAfter) << c.name;
        }
    }
}

TEST(ZFramePacer, KeepsTheAveragePeriodThroughLateFrames) {
    ManualClock clock;
    ZFramePacer pacer = clock.pacer();
    pacer.Restart();
    const uint64_t begin = clock.now;
    // Mostly quick frames with a late one now and then (an encoder stall).
    const std::vector<uint64_t> work = {5000, 20000, 150000, 3000, 60000, 66666, 90000, 1000, 200000, 40000};
    const int frames = 300;
    for (int i = 0; i < frames; ++i) {
        clock.now += work[static_cast<size_t>(i) % work.size()];
        pacer.Wait();
    }
    // The work fits the periods on average, so the periods add up to frames x 66666 but for the lateness
    // still carried, which stays within a few frames.
    const int64_t elapsed = static_cast<int64_t>(clock.now - begin);
    EXPECT_EQ(elapsed - pacer.Lateness(), frames * 66666);
    EXPECT_GE(pacer.Lateness(), 0);
    EXPECT_LT(pacer.Lateness(), 4 * 66666);
}

TEST(ZFramePacer, DefaultClockSleepsForReal) {
    ZFramePacer pacer;
    // Read before the period starts: a thread held up between the two would otherwise see the pacer sleep
    // only what is left of the period, as it should.
    const uint64_t before = ZTime::Microseconds();
    pacer.Restart();
    pacer.Wait();
    const uint64_t slept = ZTime::Microseconds() - before;
    EXPECT_GE(slept, 60000u);
    EXPECT_LT(slept, 2000000u);
}

#include "ui/toolkit/CommonTimer.h"

#include "ui/toolkit/ManualTimerSource.h"

#include "support/EventLoopSupport.h"

#include "ui/toolkit/CommonTimerListener.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/QtTimerSource.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace quorvalen;

namespace {

/// Notes each tick as (time, number) and runs what the test asks on it.
class TickLog : public CommonTimerListener {
public:
    explicit TickLog(const ManualTimerSource* source = nullptr) : source_(source) {}
    void onTimer(int number) override {
        ticks.emplace_back(source_ != nullptr ? source_->now() : 0, number);
        if (onTick) {
            onTick(number);
        }
    }
    std::vector<std::pair<long long, int>> ticks;
    std::function<void(int)> onTick;

private:
    const ManualTimerSource* source_;
};

class CommonTimerTest : public ::testing::Test {
protected:
    ManualTimerSource* source = new ManualTimerSource;
    CommonTimerRegistry registry{std::unique_ptr<TimerSource>(source)};
    TickLog listener{source};
};

using Ticks = std::vector<std::pair<long long, int>>;

struct IntervalCase {
    int delay;
    int repeat;
    long long run;
    Ticks expected;
    bool runningAfter;
};

TEST_F(CommonTimerTest, IntervalRule) {
    const IntervalCase cases[] = {
        // A repeating timer ignores its delay and fires every repeat, the first time after one repeat.
        {1, 530, 1600, {{530, 7}, {1060, 7}, {1590, 7}}, true},
        {5000, 100, 250, {{100, 7}, {200, 7}}, true},
        // A one-shot fires once after its delay and is then idle.
        {300, 0, 1000, {{300, 7}}, false},
        {0, 0, 10, {{0, 7}}, false},
    };
    for (const IntervalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " repeat " << c.repeat);
        auto* manual = new ManualTimerSource;
        CommonTimerRegistry own{std::unique_ptr<TimerSource>(manual)};
        TickLog log(manual);
        CommonTimer timer(own);
        timer.start(&log, 7, c.delay, c.repeat);
        manual->advance(c.run);
        EXPECT_EQ(log.ticks, c.expected);
        EXPECT_EQ(timer.isRunning(), c.runningAfter);
        EXPECT_EQ(own.size(), c.runningAfter ? 1u : 0u);
        EXPECT_EQ(manual->running(), c.runningAfter ? 1u : 0u);
    }
}

TEST_F(CommonTimerTest, RestartReplacesTheTimerAndStopIsIdempotent) {
    CommonTimer timer(registry);
    timer.start(&listener, 1, 100, 0);
    source->advance(50);
    timer.start(&listener, 2, 0, 250);  // from zero, with the new values
    EXPECT_EQ(source->running(), 1u);
    source->advance(400);
    EXPECT_EQ(listener.ticks, (Ticks{{300, 2}}));
    timer.stop();
    timer.stop();
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(source->running(), 0u);
    EXPECT_EQ(timer.number(), 2);
    EXPECT_EQ(timer.repeat(), 250);
}

TEST_F(CommonTimerTest, TicksOfUnregisteredIdsAreIgnored) {
    CommonTimer timer(registry);
    timer.start(&listener, 1, 0, 100);
    const int id = source->lastId;
    source->fire(999);
    source->advance(100);
    timer.stop();
    source->fire(id);  // a tick of the stopped timer that was already on its way
    EXPECT_EQ(listener.ticks, (Ticks{{100, 1}}));

    CommonTimer silent(registry);
    silent.start(nullptr, 3, 50, 0);  // ticks without a listener pass unseen; the one-shot still ends
    source->advance(100);
    EXPECT_FALSE(silent.isRunning());
}

TEST_F(CommonTimerTest, ListenerStopsRestartsOrDestroysItsOwnRecord) {
    // Stopping its own one-shot or repeating record inside the tick leaves nothing for the dispatch to do.
    CommonTimer oneShot(registry);
    CommonTimer repeating(registry);
    listener.onTick = [&](int number) { (number == 1 ? oneShot : repeating).stop(); };
    oneShot.start(&listener, 1, 100, 0);
    repeating.start(&listener, 2, 0, 150);
    source->advance(1000);
    EXPECT_EQ(listener.ticks, (Ticks{{100, 1}, {150, 2}}));
    EXPECT_EQ(registry.size(), 0u);

    // A one-shot restarted inside its own tick keeps running (here with the same timer id handed out again).
    TickLog again(source);
    CommonTimer chained(registry);
    int restarts = 2;
    again.onTick = [&](int) {
        if (restarts-- > 0) {
            chained.start(&again, 9, 40, 0);
        }
    };
    const long long start = source->now();
    chained.start(&again, 9, 40, 0);
    source->advance(500);
    EXPECT_EQ(again.ticks, (Ticks{{start + 40, 9}, {start + 80, 9}, {start + 120, 9}}));
    EXPECT_FALSE(chained.isRunning());

    // The owner deletes the record inside the tick.
    TickLog owner(source);
    auto doomed = std::make_unique<CommonTimer>(registry);
    owner.onTick = [&](int) { doomed.reset(); };
    doomed->start(&owner, 4, 10, 0);
    source->advance(100);
    EXPECT_EQ(owner.ticks.size(), 1u);
    EXPECT_EQ(registry.size(), 0u);
}

TEST_F(CommonTimerTest, DestroyedOrFailedRecordsLeaveNothingRunning) {
    {
        CommonTimer timer(registry);
        timer.start(&listener, 1, 0, 100);
    }
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_EQ(source->running(), 0u);
    source->fire(source->lastId);
    source->advance(500);
    EXPECT_TRUE(listener.ticks.empty());

    // When no timer can be made the record keeps its values but stays idle.
    CommonTimer failed(registry);
    failed.start(&listener, 5, -1, 0);
    EXPECT_FALSE(failed.isRunning());
    EXPECT_EQ(failed.number(), 5);
    EXPECT_EQ(failed.delay(), -1);
    failed.stop();
    EXPECT_EQ(registry.size(), 0u);

    // The registry's end stops what still runs, so the record's own end does not reach back to it.
    auto* other = new ManualTimerSource;
    auto shortLived = std::make_unique<CommonTimerRegistry>(std::unique_ptr<TimerSource>(other));
    CommonTimer outlives(*shortLived);
    outlives.start(&listener, 6, 0, 10);
    shortLived.reset();
    EXPECT_FALSE(outlives.isRunning());
}

TEST(CommonTimerRealTimeTest, QtTimersTickOnTheEventLoop) {
    CommonTimerRegistry registry(std::make_unique<QtTimerSource>());
    TickLog listener;
    CommonTimer repeating(registry);
    CommonTimer oneShot(registry);
    QElapsedTimer clock;
    clock.start();
    repeating.start(&listener, 1, 1, 30);
    oneShot.start(&listener, 2, 10, 0);

    auto count = [&](int number) {
        int n = 0;
        for (const auto& tick : listener.ticks) {
            n += tick.second == number ? 1 : 0;
        }
        return n;
    };
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return count(1) >= 3; }));
    EXPECT_GE(clock.elapsed(), 3 * 30 - 5);  // coarse: the first tick came after the repeat, not the delay
    EXPECT_EQ(count(2), 1);
    EXPECT_FALSE(oneShot.isRunning());
    EXPECT_TRUE(repeating.isRunning());
}

}  // namespace

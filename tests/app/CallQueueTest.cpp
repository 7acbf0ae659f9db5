/*
 * Drives a CallQueue from the main thread's event loop and checks when posted records run, in what
 * order, and when they are dropped instead. Handlers append to the fixture's log, and where a test
 * sets an after-pass hook it adds a bar, so one comparison shows both the order and the end of
 * each pass. Tests of the time budget hand the queue a clock they move themselves; others pump Qt
 * events until the queue is empty. Whether a record runs also depends on its token: the fixture's
 * owner outlives the test body, while one test destroys an owner first.
 */
#include "app/CallQueue.h"

#include "support/EventLoopSupport.h"

#include "base/String.h"
#include "base/XmlDocument.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

/// Counts the wake-ups delivered anywhere in the program.
class WakeUpCounter : public QObject {
public:
    // A filter on the application object sees events for all objects of the main thread, so the
    // counter needs no access to the queue's receiver.
    WakeUpCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~WakeUpCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == CallQueue::wakeUpEventType()) {
            ++count;
        }
        // False lets the event travel on to its receiver; true would swallow the wake-up and the
        // queue would not run.
        return false;
    }
};

/// A clock the test moves by hand, so a "slow" handler takes no real time.
struct ManualClock {
    std::chrono::steady_clock::time_point now{};
    CallQueue::Clock function() {
        // The function reads this object at each call, so the clock has to outlive the queue; the
        // tests declare it first.
        return [this] { return now; };
    }
};

/// Stands for an input event posted behind a burst: notes when it is delivered.
class InputProbe : public QObject {
public:
    explicit InputProbe(std::vector<std::string>& log) : log_(log) {}
    static QEvent::Type type() {
        // Registered once and kept, because every call of registerEventType hands out a new number
        // and the posted event has to match the one compared in event().
        static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
        return t;
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() != type()) {
            return QObject::event(event);
        }
        log_.push_back("input");
        return true;
    }

private:
    std::vector<std::string>& log_;
};

class CallQueueTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Nothing of this test may reach the next one.
        QCoreApplication::removePostedEvents(nullptr);
    }

    /// A record that notes its name when it runs.
    void postNote(CallQueue& queue, const std::string& name) {
        // The name travels as the record's argument, so a caller's temporary string may be gone by
        // the time the record runs.
        queue.post(owner.token(), "CallQueueTest::note", [this](const std::string& text) { log.push_back(text); },
                   name);
    }

    CallOwner owner;
    std::vector<std::string> log;
};

TEST_F(CallQueueTest, RecordsFromTwoThreadsCostOneWakeUpAndKeepEachThreadsOrder) {
    WakeUpCounter wakeUps;
    ManualClock clock;  // stands still: one pass runs all, however slow the machine
    CallQueue queue(clock.function());
    constexpr int kPerThread = 2000;
    std::vector<int> seen[2];
    std::atomic<bool> go{false};
    auto poster = [&](int which) {
        // Both threads spin here until the flag is set, so their posts overlap instead of one
        // thread finishing before the other starts.
        while (!go.load()) {
            std::this_thread::yield();
        }
        for (int i = 0; i < kPerThread; ++i) {
            // The handler runs on the main thread, so the vectors are written by one thread only
            // and need no lock.
            queue.post(owner.token(), "CallQueueTest::count", [&seen, which](int n) { seen[which].push_back(n); }, i);
        }
    };
    std::thread first(poster, 0);
    std::thread second(poster, 1);
    go = true;
    // With both threads joined before any event is processed, all 4000 records wait behind the
    // first wake-up, and one pass can take them.
    first.join();
    second.join();

    ASSERT_TRUE(testsupport::processEventsUntil([&] { return queue.size() == 0; }));
    // Delivers any wake-up still posted after the queue emptied, so a surplus one would show in
    // the count.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(wakeUps.count, 1);
    for (const std::vector<int>& numbers : seen) {
        ASSERT_EQ(numbers.size(), static_cast<size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i) {
            ASSERT_EQ(numbers[i], i);
        }
    }
}

TEST_F(CallQueueTest, SlowHandlerEndsThePassAndInputPostedBehindGoesFirst) {
    ManualClock clock;
    CallQueue queue(clock.function());
    queue.setAfterPass([this] { log.push_back("|"); });
    InputProbe input(log);
    queue.post(owner.token(), "CallQueueTest::slow", [&] {
        log.push_back("slow");
        // 200 ms is past the 150 ms budget, so the pass ends after this record. The wake-up for
        // the rest is posted behind the input event, which is why the input comes before the
        // second record.
        clock.now += 200ms;
    });
    postNote(queue, "second");
    postNote(queue, "third");
    QCoreApplication::postEvent(&input, new QEvent(InputProbe::type()));

    ASSERT_TRUE(testsupport::processEventsUntil([&] { return queue.size() == 0; }));
    EXPECT_EQ(log, (std::vector<std::string>{"slow", "|", "input", "second", "third", "|"}));
}

TEST_F(CallQueueTest, PassBudgetCountsTheRecordThatCrossesIt) {
    ManualClock clock;
    CallQueue queue(clock.function());
    queue.setAfterPass([this] { log.push_back("|"); });
    for (const char* name : {"a", "b", "c"}) {
        queue.post(owner.token(), "CallQueueTest::step", [&, name] {
            log.push_back(name);
            clock.now += 75ms;  // 150 ms is reached, not exceeded, after b
        });
    }
    // Called directly, without the event loop. The clock reads 75, 150 and 225 ms after the three
    // records; 150 does not exceed the budget, so c still runs and ends the pass.
    EXPECT_EQ(queue.drain(), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "|"}));
}

TEST_F(CallQueueTest, RecordPostedDuringAPassWaitsForTheNext) {
    CallQueue queue;
    queue.setAfterPass([this] { log.push_back("|"); });
    queue.post(owner.token(), "CallQueueTest::first", [&] {
        log.push_back("first");
        EXPECT_TRUE(queue.isDraining());
        // Were this record taken into the running pass, a handler that keeps posting could hold
        // the event loop; the log shows it behind the first bar.
        postNote(queue, "posted during the pass");
    });
    postNote(queue, "second");

    ASSERT_TRUE(testsupport::processEventsUntil([&] { return queue.size() == 0; }));
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "|", "posted during the pass", "|"}));
    EXPECT_FALSE(queue.isDraining());
}

TEST_F(CallQueueTest, ModalLoopOfAHandlerDrainsTheRecordsBehindIt) {
    CallQueue queue;
    queue.setAfterPass([this] { log.push_back("|"); });
    QEventLoop modal;
    // Keeps a failure from hanging the run: if the nested loop does not drain the queue, the timer
    // ends it and leaves its mark in the log.
    QTimer::singleShot(5000, &modal, [&] {
        log.push_back("timed out");
        modal.exit(1);
    });
    queue.post(owner.token(), "CallQueueTest::modal", [&] {
        log.push_back("modal<");
        modal.exec();
        log.push_back("modal>");
    });
    postNote(queue, "behind");
    queue.post(owner.token(), "CallQueueTest::close", [&] {
        log.push_back("close");
        modal.exit(0);
    });

    ASSERT_TRUE(testsupport::processEventsUntil([&] { return log.size() >= 5 && queue.size() == 0; }));
    // The inner pass ran what waited; the outer pass then found the queue empty.
    EXPECT_EQ(log, (std::vector<std::string>{"modal<", "behind", "close", "|", "modal>", "|"}));
}

TEST_F(CallQueueTest, ExitInsideANestedLoopEndsBothLoops) {
    CallQueue queue;
    QEventLoop outer;
    int innerCode = 0;
    queue.post(owner.token(), "CallQueueTest::nested", [&] {
        QEventLoop inner;
        innerCode = inner.exec();
        log.push_back("inner ended");
    });
    queue.post(owner.token(), "CallQueueTest::exit", [] { QCoreApplication::exit(7); });

    // The first record runs inside this loop and starts the inner one, which in turn runs the
    // record that exits with 7.
    const int outerCode = outer.exec();
    EXPECT_EQ(innerCode, 7);
    EXPECT_EQ(outerCode, 7);
    EXPECT_EQ(log, (std::vector<std::string>{"inner ended"}));
    // A loop started after the quit returns at once.
    QEventLoop later;
    EXPECT_EQ(later.exec(), -1);
    // The quit is state of the whole application and would otherwise reach the loops of later
    // tests.
    testsupport::clearQuit();
}

TEST_F(CallQueueTest, RecordsCarryCopiesAndAreDroppedUnrunWhenTheirOwnerOrTheQueueIsGone) {
    auto freed = std::make_shared<int>(0);  // its use count tells which argument copies are still alive
    {
        CallQueue queue;
        String text = String::fromUtf8("hello");
        XmlDocument stanza(String::fromUtf8("<message from='a@b'><body>hi</body></message>"));
        queue.post(owner.token(), "CallQueueTest::copies",
                   [this](const String& t, const XmlDocument& x, std::shared_ptr<int>) {
                       log.push_back(t.toUtf8() + " " + x.attribute("from").toUtf8());
                   },
                   text, stanza, freed);
        // Both originals change after posting, yet the log must show the old text and sender,
        // which proves the record holds copies.
        text = String::fromUtf8("changed");
        stanza = XmlDocument(String::fromUtf8("<message from='x@y'/>"));
        {
            auto gone = std::make_unique<CallOwner>();
            queue.post(gone->token(), "CallQueueTest::ownerGone", [this](std::shared_ptr<int>) { log.push_back("gone"); },
                       freed);
        }
        queue.post(CallToken(), "CallQueueTest::noOwner", [this] { log.push_back("no owner"); });
        // Three records wait but only one counts as run: the second lost its owner and the third
        // has an empty token. Dropping a record frees its arguments too, so the use count falls
        // back to 1.
        EXPECT_EQ(queue.runPending(), 1);
        EXPECT_EQ(log, (std::vector<std::string>{"hello a@b"}));
        EXPECT_EQ(freed.use_count(), 1);

        queue.post(owner.token(), "CallQueueTest::left", [this](std::shared_ptr<int>) { log.push_back("left"); },
                   freed);
        // One reference is the test's and one belongs to the record, which is left waiting as the
        // queue is destroyed.
        EXPECT_EQ(freed.use_count(), 2);
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(freed.use_count(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"hello a@b"}));
}

}  // namespace

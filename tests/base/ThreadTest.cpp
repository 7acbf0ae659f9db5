/*
 * Checks Thread, which is created suspended and runs its function or its run() override after
 * resume(), and CountedRef, which shares a RefCounter object and deletes it with the last
 * reference. Atomic counters record runs and deletions, since these may happen on another thread.
 * The counters are declared before the threads and references that use them, so they are destroyed
 * after them.
 */
#include "base/RefCounter.h"
#include "base/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace std::chrono_literals;
using quorvalen::CountedRef;
using quorvalen::RefCounter;
using quorvalen::Thread;

namespace {

int addOne(void* argument) {
    // The argument must point to a std::atomic<int>; the cast cannot check that.
    static_cast<std::atomic<int>*>(argument)->fetch_add(1);
    return 0;
}

TEST(ThreadTest, StartsSuspendedAndRunsOnResume) {
    std::atomic<int> calls{0};
    Thread thread(addOne, &calls);
    // Gives a thread that wrongly started at once time to show itself before the count is read.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls.load(), 0);
    EXPECT_FALSE(thread.wait(0ms));
    thread.resume();
    // A second resume must not run the function again; the count of 1 below depends on it.
    thread.resume();
    EXPECT_TRUE(thread.wait(5s));
    EXPECT_TRUE(thread.isFinished());
    EXPECT_EQ(calls.load(), 1);
}

TEST(ThreadTest, WithoutAFunctionItRunsAndEnds) {
    Thread thread;
    thread.resume();
    EXPECT_TRUE(thread.wait(5s));
}

TEST(ThreadTest, DestroyingANeverResumedThreadDoesNotRunIt) {
    std::atomic<int> calls{0};
    { Thread thread(addOne, &calls); }
    EXPECT_EQ(calls.load(), 0);
}

class Overriding : public Thread {
public:
    // Joins here because run() writes to ran: by the time the base destructor runs, that member is
    // gone and the override no longer applies.
    ~Overriding() override { join(); }
    std::atomic<bool> ran{false};

protected:
    void run() override { ran = true; }
};

TEST(ThreadTest, SubclassRunReplacesTheFunction) {
    Overriding thread;
    thread.resume();
    ASSERT_TRUE(thread.wait(5s));
    EXPECT_TRUE(thread.ran);
}

struct Counted : RefCounter {
    explicit Counted(std::atomic<int>* deletions) : deletions_(deletions) {}
    ~Counted() override { deletions_->fetch_add(1); }
    std::atomic<int>* deletions_;
};

TEST(RefCounterTest, SelfAssignmentKeepsTheCountAndTheLastReleaseDeletesOnce) {
    std::atomic<int> deletions{0};
    {
        CountedRef<Counted> first(new Counted(&deletions));
        EXPECT_EQ(first->refCount(), 1);
        CountedRef<Counted> second(first);
        EXPECT_EQ(first->refCount(), 2);
        second = first;
        // The alias makes this an assignment of a handle to itself, without the obvious form that
        // compilers warn about.
        CountedRef<Counted>& alias = second;
        second = alias;
        EXPECT_EQ(first->refCount(), 2);
        CountedRef<Counted> other(new Counted(&deletions));
        // Moves one reference between objects: the first drops from 2 to 1, the other rises from 1
        // to 2, and neither reaches zero.
        second = other;
        EXPECT_EQ(first->refCount(), 1);
        EXPECT_EQ(other->refCount(), 2);
        EXPECT_EQ(deletions.load(), 0);
    }
    EXPECT_EQ(deletions.load(), 2);
}

// References to one object copied and dropped on two threads at once: the count must stay exact (run
// under ThreadSanitizer as well as in the normal build).
TEST(RefCounterTest, CopiesAcrossTwoThreadsKeepAnExactCount) {
    std::atomic<int> deletions{0};
    CountedRef<Counted> shared(new Counted(&deletions));
    auto churn = [&shared] {
        for (int i = 0; i < 100000; ++i) {
            // Every round takes two references and drops both at its end, so the two threads
            // together must return to the single one held by shared.
            CountedRef<Counted> copy(shared);
            CountedRef<Counted> another;
            another = copy;
        }
    };
    std::thread a(churn);
    std::thread b(churn);
    a.join();
    b.join();
    EXPECT_EQ(shared->refCount(), 1);
    EXPECT_EQ(deletions.load(), 0);
    shared = CountedRef<Counted>();
    EXPECT_EQ(deletions.load(), 1);
}

}  // namespace

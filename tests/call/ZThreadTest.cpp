#include "base/DebugOutput.h"
#include "call/VandrelCallbackWraper.h"
#include "call/ZThread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// An engine thread as the engine writes them: a polling loop that sleeps its cycle unwoken, resumed at the
// end of the constructor, ended with the stop flag and the join sequence first thing in the destructor.
class Cycler : public ZThread {
public:
    Cycler(int priority, bool resume, std::chrono::milliseconds cycle)
        : ZThread(priority, ZString("Cycler")), cycle_(cycle) {
        if (resume) {
            ResumeThread();
        }
    }
    ~Cycler() override { Stop(); }

    void Stop() {
        stop_ = true;
        JoinThread();
    }
    // Waits (bounded) until Main has run at least n cycles.
    bool WaitForCycles(int n) {
        std::unique_lock hold(mutex_);
        return ran_.wait_for(hold, 10s, [&] { return cycles_ >= n; });
    }
    int Cycles() {
        std::lock_guard hold(mutex_);
        return cycles_;
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> returned{false};

protected:
    void Main() override {
        entered = true;
        while (!stop_) {
            {
                std::lock_guard hold(mutex_);
                ++cycles_;
            }
            ran_.notify_all();
            std::this_thread::sleep_for(cycle_);
        }
        returned = true;
    }

private:
    std::chrono::milliseconds cycle_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ran_;
    int cycles_ = 0;
};

// A subclass that never starts its thread and never joins it, as one whose construction gave up early.
class NeverStarted : public ZThread {
public:
    explicit NeverStarted(std::atomic<bool>* ran)
        : ZThread(kPriorityNormal, ZString("NeverStarted")), ran_(ran) {}

protected:
    void Main() override { *ran_ = true; }

private:
    std::atomic<bool>* ran_;
};

TEST(ZThreadTest, NeverResumedThreadIsDestroyedWithoutRunning) {
    std::atomic<bool> ran{false};
    {
        NeverStarted thread(&ran);
        EXPECT_EQ(thread.State(), 1);
    }
    EXPECT_FALSE(ran.load());
}

// The join sequence resumes a suspended thread, whose Main sees the stop flag before its first cycle.
TEST(ZThreadTest, JoinOfASuspendedThreadRunsNoCycle) {
    Cycler thread(ZThread::kPriorityNormal, false, 200ms);
    EXPECT_EQ(thread.State(), 1);
    thread.Stop();
    EXPECT_TRUE(thread.entered.load());
    EXPECT_TRUE(thread.returned.load());
    EXPECT_EQ(thread.Cycles(), 0);
    EXPECT_EQ(thread.State(), 0);
}

TEST(ZThreadTest, RunningThreadIsJoinedWithinOneCycle) {
    Cycler thread(ZThread::kPriorityNormal, true, 200ms);
    EXPECT_EQ(thread.State(), 2);
    ASSERT_TRUE(thread.WaitForCycles(2));
    const int cyclesAtStop = thread.Cycles();
    const auto before = std::chrono::steady_clock::now();
    thread.Stop();
    // Main has returned when the join does, having started at most the cycle under way at the stop.
    EXPECT_TRUE(thread.returned.load());
    EXPECT_LE(thread.Cycles(), cyclesAtStop + 1);
    EXPECT_EQ(thread.State(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before,
              5s);  // one 200 ms cycle, with room for a loaded machine
}

// A ZThread that ends by itself goes back to state 0.
class OneShot : public ZThread {
public:
    OneShot() : ZThread(kPriorityNormal, ZString("OneShot")) { ResumeThread(); }
    ~OneShot() override { JoinThread(); }

protected:
    void Main() override {}
};

TEST(ZThreadTest, StateFallsToZeroWhenMainReturns) {
    OneShot thread;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (thread.State() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(thread.State(), 0);
}

std::mutex sinkMutex;
std::vector<std::string> sinkLines;
std::atomic<int> requests{0};

void captureDebug(const char* text) {
    std::lock_guard hold(sinkMutex);
    sinkLines.emplace_back(text);
}

int refuse(int policy, int) {
    EXPECT_EQ(policy, SCHED_FIFO);
    ++requests;
    return EPERM;
}

int grant(int, int) {
    ++requests;
    return 0;
}

class ZThreadPriorityTest : public ::testing::Test {
protected:
    void SetUp() override {
        requests = 0;
        {
            std::lock_guard hold(sinkMutex);
            sinkLines.clear();
        }
        SetDebugOutputSink(captureDebug);
    }
    void TearDown() override {
        ZThread::SetPriorityRequester(nullptr);
        SetDebugOutputSink(nullptr);
    }
    int Refusals() {
        std::lock_guard hold(sinkMutex);
        int count = 0;
        for (const std::string& line : sinkLines) {
            count += line.find("time-critical priority refused") != std::string::npos ? 1 : 0;
        }
        return count;
    }
    // Starts the threads, waits for each to enter its loop, and ends them.
    static void RunThreads(int priority, int count) {
        std::vector<std::unique_ptr<Cycler>> threads;
        for (int i = 0; i < count; ++i) {
            threads.push_back(std::make_unique<Cycler>(priority, true, 10ms));
        }
        for (auto& thread : threads) {
            ASSERT_TRUE(thread->WaitForCycles(1));
        }
    }
};

TEST_F(ZThreadPriorityTest, RefusalIsLoggedOnceAndThreadsRunAnyway) {
    ZThread::SetPriorityRequester(refuse);
    RunThreads(ZThread::kPriorityTimeCritical, 4);
    EXPECT_EQ(requests.load(), 4);
    EXPECT_EQ(Refusals(), 1);
    RunThreads(ZThread::kPriorityTimeCritical, 2);
    EXPECT_EQ(Refusals(), 1);
}

TEST_F(ZThreadPriorityTest, OnlyTimeCriticalThreadsAskAndAGrantIsSilent) {
    ZThread::SetPriorityRequester(grant);
    RunThreads(ZThread::kPriorityNormal, 2);
    EXPECT_EQ(requests.load(), 0);
    RunThreads(ZThread::kPriorityTimeCritical, 2);
    EXPECT_EQ(requests.load(), 2);
    EXPECT_EQ(Refusals(), 0);
}

// Engine threads ask for the local JID at once; each gets its own copy.
class FixedJid : public quorvalen::VandrelCallbackWraper {
protected:
    void onVandrelIncomingVideoCall(const quorvalen::String&, const quorvalen::String&) override {}
    void onVandrelOutgoingVideoCall(const quorvalen::String&, const quorvalen::String&) override {}
    void onVandrelVideoError(const quorvalen::String&, int, int) override {}
    void onVandrelUnused9(const quorvalen::String&) override {}
    void onVandrelUnused10(const quorvalen::String&) override {}
    void onVandrelIncomingCall(const quorvalen::String&, const quorvalen::String&) override {}
    void onVandrelOutgoingCall(const quorvalen::String&, const quorvalen::String&) override {}
    void onVandrelIncomingAccepted(const quorvalen::String&, const quorvalen::String&) override {}
    void onVandrelOutgoingAccepted(const quorvalen::String&, const quorvalen::String&) override {}
    void onVandrelIncomingEstablished(const quorvalen::String&, const quorvalen::String&) override {}
    void onVandrelOutgoingEstablished(const quorvalen::String&, const quorvalen::String&) override {}
    void onVandrelReleasedCall(const quorvalen::String&, const quorvalen::String&, int, int) override {}
    void onVandrelUnused11(const quorvalen::String&, const quorvalen::String&) override {}
    void doIqSendResult(const quorvalen::String&, const quorvalen::String&) override {}
    void doIqSendSet(const quorvalen::String&, const quorvalen::String&) override {}
    void doIqSendError(const quorvalen::String&, const quorvalen::String&,
                       const quorvalen::String&) override {}
    quorvalen::String getJid() override { return quorvalen::String(u"caller@example.org/r\u00e9"); }
};

TEST(ZThreadTest, EngineThreadsReadTheJidTogether) {
    FixedJid callback;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                const ZString jid = callback.GetJid();
                if (std::string(jid.c_str()) != "caller@example.org/r\xc3\xa9") {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

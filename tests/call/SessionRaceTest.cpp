#include "LoggedEngine.h"
#include "SessionFixture.h"

#include "call/VandrelReleaseReason.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include <thread>

namespace {
using SessionRaceTest = SessionFixture;
}  // namespace

// Accept, hang-up, mute and the no-answer time-out race on one session: exactly one release and one
// terminate, and never an accept after the terminate.
TEST_F(SessionRaceTest, OneReleaseWhateverWinsTheRace) {
    for (int round = 0; round < 20; ++round) {
        callback.clear();
        make(VandrelSession::kStateIncoming);
        clock.advanceMs(59990);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        threads.emplace_back([&] {
            while (!go) {
            }
            session->Accept("PCMU");
        });
        threads.emplace_back([&] {
            while (!go) {
            }
            session->Terminate(EndedByLocalUser, false);
        });
        threads.emplace_back([&] {
            while (!go) {
            }
            session->MuteMicrophone(true);
            session->MuteSpeaker(true);
        });
        threads.emplace_back([&] {
            while (!go) {
            }
            clock.advanceMs(10);
        });
        go = true;
        for (std::thread& thread : threads) {
            thread.join();
        }
        settle();
        ASSERT_EQ(callback.released().size(), 1u) << round;
        const std::vector<std::string> sent = callback.sent();
        int terminates = 0;
        bool acceptAfterTerminate = false;
        for (const std::string& stanza : sent) {
            terminates += has(stanza, "type='terminate'") ? 1 : 0;
            acceptAfterTerminate |= terminates > 0 && has(stanza, "type='accept'");
        }
        EXPECT_EQ(terminates, 1) << round;
        EXPECT_FALSE(acceptAfterTerminate) << round;
        EXPECT_EQ(session->State(), VandrelSession::kStateEnded);
    }
}

// A hang-up while the session thread is between deciding to announce and sending the announcement: the
// candidates it built must not follow the terminate. The test holds the session mutex, which the
// announcement takes after its log line, so the thread waits right there while the hang-up runs.
TEST(SessionTerminateRace, NothingFollowsTheTerminateOfAHangUpDuringAnAnnouncement) {
    LoggedEngine engine;
    FakeVandrelMediaFactory media;
    engine.context.SetMediaFactory(&media);
    RecordingCallback callback;
    auto session = VandrelSession::Make(engine.context, &callback, "me@example.org/res", "bob@example.org/desk",
                                        "88800001234", false);
    std::unique_lock<ZMutex> hold(session->Mutex());
    session->SetState(VandrelSession::kStateOutgoing);
    ASSERT_TRUE(engine.waitForLine("sending my AUDIO candidate"));
    EXPECT_EQ(session->Terminate(EndedByLocalUser, false), 1);
    const uint64_t passes = session->Passes();
    hold.unlock();
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (session->Passes() < passes + 2 && std::chrono::steady_clock::now() < settled) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(session->Passes(), passes + 2);
    const std::vector<std::string> sent = callback.sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(sent.back().find("type='terminate'"), std::string::npos) << sent.back();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const std::string& s) { return s.find("candidate") != std::string::npos; }),
              0);
}

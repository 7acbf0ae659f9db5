#include "SessionFixture.h"

#include "call/VandrelReleaseReason.h"
#include "support/UdpTestPeer.h"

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
    UdpTestPeer logHost;
    logHost.serve([](const std::string&, const sockaddr_in&) { return std::vector<UdpTestPeer::Reply>{}; });
    const std::string port = std::to_string(logHost.port());
    ZConnection connection(true, "127.0.0.1", port.c_str());
    connection.Start();
    ManualVandrelClock clock;
    FakeVandrelMediaFactory media;
    VandrelContext context(&connection);
    context.SetClock(&clock);
    context.SetMediaFactory(&media);
    context.SetBindAddress("127.0.0.2");
    context.SetAddressSource([] { return std::vector<std::string>{"127.0.0.2"}; });
    RecordingCallback callback;
    auto session = VandrelSession::Make(context, &callback, "me@example.org/res", "bob@example.org/desk",
                                        "88800001234", false);
    std::unique_lock<ZMutex> hold(session->Mutex());
    session->SetState(VandrelSession::kStateOutgoing);
    const auto announcing = [&] {
        for (const std::string& line : logHost.requests()) {
            if (line.find("sending my AUDIO candidate") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!announcing() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(announcing());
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

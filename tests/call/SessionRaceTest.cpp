#include "SessionFixture.h"

#include "call/VandrelReleaseReason.h"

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

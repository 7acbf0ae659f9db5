#include "AudioCallSupport.h"

#include "call/ManagerPair.h"
#include "media/XRecorder.h"
#include "platform/devices/FileAudioDeviceFactory.h"

#include <gtest/gtest.h>

namespace {

/// The media outlive the managers, whose sessions' threads use them until the pair's end.
audiotest::RecordingMediaFactory& mediaOf(int end) {
    static audiotest::RecordingMediaFactory factories[2];
    return factories[end];
}
FileAudioDeviceFactory& devicesOf(int end) {
    static FileAudioDeviceFactory factories[2];
    return factories[end];
}

/// The two engines of the pair with their real media on file devices.
class AudioPair : public ManagerPair {
protected:
    AudioPair() {
        // The test sends the checks itself, at set points of the manual clock: a send loop checking on its
        // own could check right after the last periodic check and leave its count standing.
        for (int end : {0, 1}) {
            mediaOf(end).SetSendLoop(false);
        }
        contextA.SetMediaFactory(&mediaOf(0));
        contextB.SetMediaFactory(&mediaOf(1));
        contextA.SetDeviceFactory(&devicesOf(0));
        contextB.SetDeviceFactory(&devicesOf(1));
    }

    int lines(PairEnd& end, const std::string& prefix) {
        int count = 0;
        for (const std::string& line : end.lines()) {
            count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }
};

TEST_F(AudioPair, ChecksBetweenTwoEnginesEstablishEachEndOnce) {
    std::string id;
    ASSERT_NE(callBob(&id), "");
    ASSERT_EQ(b->Accept(id.c_str(), "PCMU"), 1);
    ASSERT_NE(endA.waitLine("outgoing-accepted"), "");
    std::shared_ptr<VandrelSession> sessionA = a->FindSession(id.c_str());
    std::shared_ptr<VandrelSession> sessionB = b->FindSession(id.c_str());
    ASSERT_TRUE(sessionA != nullptr && sessionB != nullptr);
    ASSERT_TRUE(eventually([&] {
        return mediaOf(0).last.load() != nullptr && mediaOf(0).last.load()->Recorder() != nullptr &&
               mediaOf(1).last.load()->Recorder() != nullptr;
    }));
    // Each second of the call both ends check; the answers elect a candidate at the next periodic check.
    for (int second = 0;
         second < 8 && (lines(endA, "out-established") == 0 || lines(endB, "in-established") == 0);
         ++second) {
        clock.advanceMs(1100);
        mediaOf(0).last.load()->Recorder()->PingCandidates();
        mediaOf(1).last.load()->Recorder()->PingCandidates();
        eventually([&] { return lines(endA, "out-established") == 1 && lines(endB, "in-established") == 1; },
                   std::chrono::milliseconds(700));
    }
    EXPECT_EQ(sessionA->State(), VandrelSession::kStateOutgoingEstablished);
    EXPECT_EQ(sessionB->State(), VandrelSession::kStateIncomingEstablished);
    for (int second = 0; second < 3; ++second) {
        clock.advanceMs(1100);
        mediaOf(0).last.load()->Recorder()->PingCandidates();
        mediaOf(1).last.load()->Recorder()->PingCandidates();
    }
    // A periodic check after the last checks went out has run.
    clock.advanceMs(1100);
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<ZMutex> lock(sessionA->Mutex());
        return sessionA->AudioLink().ping_sent == 0;
    }));
    EXPECT_EQ(lines(endA, "out-established"), 1);
    EXPECT_EQ(lines(endB, "in-established"), 1);
    EXPECT_EQ(lines(endA, "released"), 0);
}

}  // namespace

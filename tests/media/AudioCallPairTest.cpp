#include "AudioCallPair.h"

#include "call/VandrelCandidate.h"
#include "call/VandrelCandidateTables.h"
#include "media/G711.h"
#include "media/XRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using audiotest::AudioCallPair;
using audiotest::endOf;
using audiotest::kToneAmplitude;
using audiotest::kToneHz;

/// A datagram's RTP header fields, read from its clear bytes.
struct Header {
    int first = 0;
    int pt = 0;
    int sequence = 0;
    uint32_t timestamp = 0;
    size_t length = 0;
};
Header headerOf(const std::string& datagram) {
    const auto* b = reinterpret_cast<const uint8_t*>(datagram.data());
    Header h;
    h.first = b[0];
    h.pt = b[1] & 0x7F;
    h.sequence = b[2] << 8 | b[3];
    h.timestamp = static_cast<uint32_t>(b[4]) << 24 | b[5] << 16 | b[6] << 8 | b[7];
    h.length = datagram.size();
    return h;
}

// Each codec carries A's tone to B, sent with the negotiated id (Speex also under another id than the
// engine's own) in the packet sizes and timestamp steps of its framing.
TEST_F(AudioCallPair, EachCodecCarriesTheToneInItsFraming) {
    struct Case {
        const char* codec;
        bool as97;
        int pt;
        size_t length;
        uint32_t step;
    };
    const Case cases[] = {
        {"PCMU", false, 0, 172, 160},
        {"PCMX", false, 99, 392, 160},
        {"PCMY", false, 89, 812, 800},
        {"speex", true, 97, 212, 1600},
    };
    setOptions(1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        speexAs97 = c.as97;
        endOf(1).devices.Recording()->Clear();
        const std::string id = establishedCall(c.codec);
        ASSERT_NE(id, "");
        EXPECT_TRUE(bHearsTone());
        const std::vector<std::string> kept = keptFromA(3);
        ASSERT_GE(kept.size(), 3u);
        for (size_t i = 0; i + 1 < 3; ++i) {
            const Header h = headerOf(kept[i]);
            const Header next = headerOf(kept[i + 1]);
            EXPECT_EQ(h.first, 0x80);
            EXPECT_EQ(h.pt, c.pt);
            EXPECT_EQ(h.length, c.length);
            EXPECT_EQ(next.sequence, h.sequence + 1);
            EXPECT_EQ(next.timestamp - h.timestamp, c.step);
        }
        if (c.pt == 0) {
            EXPECT_GE(snrOfToneAtB(), 30.0);
        }
        hangUp(id);
    }
}

}  // namespace

namespace {

/// The tone's amplitude in the payloads when they are read as μ-law, up to the end of the last whole
/// cipher block (the packet's last (length - 2) mod 16 bytes stay in clear).
double toneInPayloads(const std::vector<std::string>& datagrams) {
    std::vector<int16_t> samples;
    for (const std::string& datagram : datagrams) {
        const size_t end = 2 + (datagram.size() - 2) / 16 * 16;
        for (size_t i = 12; i < end; ++i) {
            int capacity = 2;
            int16_t sample = 0;
            const auto byte = static_cast<uint8_t>(datagram[i]);
            UlawToLinear(&capacity, &byte, 1, &sample);
            samples.push_back(sample);
        }
    }
    return testsupport::goertzelAmplitude(samples, kToneHz);
}

bool allFirstBytes(const std::vector<std::string>& datagrams, int first) {
    return std::all_of(datagrams.begin(), datagrams.end(),
                       [first](const std::string& d) { return static_cast<uint8_t>(d[0]) == first; });
}

// Encrypted audio shows no tone on the wire. An engine set to plain makes its peer fall back for that call
// only: the next call between the same engines is encrypted again.
TEST_F(AudioCallPair, AudioIsEncryptedOnTheWireAndAPlainPeerLowersOnlyItsCall) {
    setOptions(2, 0);
    std::string id = establishedCall("PCMU");
    ASSERT_NE(id, "");
    EXPECT_TRUE(bHearsTone());
    std::vector<std::string> kept = keptFromA(20);
    ASSERT_GE(kept.size(), 20u);
    EXPECT_TRUE(allFirstBytes(kept, 0x40));
    // Cipher bytes read as μ-law are loud noise: over 20 packets its 1 kHz share reaches a tenth of the
    // tone's amplitude now and then, a quarter never; the tone in clear shows at nearly its full amplitude.
    EXPECT_LT(toneInPayloads(kept), kToneAmplitude / 4);
    hangUp(id);

    contextB.SetCallOptions({2, 1, 0});
    id = establishedCall("PCMU");
    ASSERT_NE(id, "");
    EXPECT_TRUE(bHearsTone());
    // A goes over to plain once B's plain audio reached it.
    ASSERT_TRUE(eventually([&] {
        kept = proxyOf().KeptRtp();
        return !kept.empty() && static_cast<uint8_t>(kept.back()[0]) == 0x80;
    }));
    EXPECT_GT(toneInPayloads({kept.back()}), kToneAmplitude / 2);
    hangUp(id);

    contextB.SetCallOptions({2, 2, 0});
    id = establishedCall("PCMU");
    ASSERT_NE(id, "");
    EXPECT_TRUE(bHearsTone());
    kept = keptFromA(20);
    EXPECT_TRUE(allFirstBytes(kept, 0x40));
    hangUp(id);
}

// With a tenth of A's packets lost on the way the loss B reports is what the proxy dropped, the audio goes
// on and the call stays up.
TEST_F(AudioCallPair, TheLossTheReceiverCountsIsWhatTheWireDropped) {
    setOptions(2, 0);
    const std::string id = establishedCall("PCMU");
    ASSERT_NE(id, "");
    ASSERT_TRUE(bHearsTone());
    std::shared_ptr<VandrelSession> sessionB = sessionOf(*b, id);
    ASSERT_NE(sessionB, nullptr);
    auto lossAtB = [&] {
        std::lock_guard<ZMutex> lock(sessionB->Mutex());
        return sessionB->AudioLink().voice_packet_loss;
    };
    const int lossBefore = lossAtB();
    const int droppedBefore = proxyOf().counts().rtpDropped;
    LossyUdpProxy::Faults lossy;
    lossy.drop = 0.1;
    lossy.towardsTargetOnly = true;
    proxyOf().SetFaults(lossy);
    playAtB(60);
    proxyOf().SetFaults({});
    // The gap behind the last dropped packet shows with the next one that arrives.
    XPlayer* playerB = mediaOf(1)->Player();
    const uint64_t seen = playerB->Datagrams();
    ASSERT_TRUE(eventually([&] { return playerB->Datagrams() >= seen + 5; }));
    const int dropped = proxyOf().counts().rtpDropped - droppedBefore;
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(lossAtB() - lossBefore, dropped);
    EXPECT_TRUE(bHearsTone());
    EXPECT_EQ(sessionB->State(), VandrelSession::kStateIncomingEstablished);
    EXPECT_FALSE(endB.hasLine("released"));
    sessionB.reset();
    hangUp(id);
}

// A mute set before A's media started holds from the first block: nothing goes out while the timestamps
// go on. With silence mode 1 a silent microphone sends 34 packets, then none until the voice returns, in
// an unbroken sequence.
TEST_F(AudioCallPair, MuteAndSilenceHoldPacketsBackWhileTimeGoesOn) {
    setOptions(1, 0);
    std::string id = establishedCall("PCMU", true);
    ASSERT_NE(id, "");
    playAtB(25);
    EXPECT_TRUE(proxyOf().KeptRtp().empty());
    a->MuteMicrophone(id.c_str(), false);
    std::vector<std::string> kept = keptFromA(1);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(headerOf(kept[0]).sequence, 0);
    // Of the 25 blocks B played, A's sender may not have taken the first few: up to five pass while it
    // waits for its candidate after the establishment, and it starts from the newest block then.
    EXPECT_GE(headerOf(kept[0]).timestamp, 10u * 160u);
    EXPECT_TRUE(bHearsTone());
    hangUp(id);

    setOptions(1, 1);
    endOf(0).talking = false;
    id = establishedCall("PCMU");
    ASSERT_NE(id, "");
    kept = keptFromA(34);
    ASSERT_EQ(kept.size(), 34u);
    playAtB(25);
    kept = proxyOf().KeptRtp();
    ASSERT_EQ(kept.size(), 34u);
    endOf(0).talking = true;
    kept = keptFromA(36);
    ASSERT_GE(kept.size(), 36u);
    for (size_t i = 0; i + 1 < kept.size(); ++i) {
        EXPECT_EQ(headerOf(kept[i + 1]).sequence, headerOf(kept[i]).sequence + 1);
    }
    EXPECT_EQ(headerOf(kept[0]).sequence, 0);
    EXPECT_GE(headerOf(kept[34]).timestamp - headerOf(kept[33]).timestamp, 20u * 160u);
    EXPECT_EQ(headerOf(kept[35]).timestamp - headerOf(kept[34]).timestamp, 160u);
    EXPECT_TRUE(bHearsTone());
    hangUp(id);
}

// Five seconds without a datagram between the two expire A's elected candidate; once the path is back the
// checks elect it again and the tone is heard again, in the same call.
TEST_F(AudioCallPair, ABlackoutExpiresTheCandidateAndAudioResumesAfterIt) {
    setOptions(2, 0);
    const std::string id = establishedCall("PCMU");
    ASSERT_NE(id, "");
    ASSERT_TRUE(bHearsTone());
    std::shared_ptr<VandrelSession> sessionA = sessionOf(*a, id);
    ASSERT_NE(sessionA, nullptr);
    auto elected = [&] {
        std::lock_guard<ZMutex> lock(sessionA->Mutex());
        return sessionA->AudioLink().current_candidate != nullptr;
    };
    // Each second by the engines' clock: checks, then the periodic check.
    auto runUntil = [&](bool wanted) {
        for (int second = 0; second < 10 && elected() != wanted; ++second) {
            clock.advanceMs(1100);
            eventually([&] { return elected() == wanted; }, std::chrono::milliseconds(700));
        }
        return elected() == wanted;
    };
    proxyOf().SetBlackout(true);
    ASSERT_TRUE(runUntil(false));
    proxyOf().SetBlackout(false);
    ASSERT_TRUE(runUntil(true));
    endOf(1).devices.Recording()->Clear();
    EXPECT_TRUE(bHearsTone());
    EXPECT_FALSE(endA.hasLine("released"));
    sessionA.reset();
    hangUp(id);
}

}  // namespace

// Both ends talk (1 kHz from A, 600 Hz from B) and nothing echoes (file devices): A's canceller has B's
// voice as its far end and nothing of it in the microphone, so A's voice reaches B as clean as when B is
// silent.
TEST_F(AudioCallPair, WhenBothTalkWithoutEchoTheNearEndPassesUntouched) {
    audiotest::AudioEnd& talkerB = endOf(1);
    testsupport::ToneGenerator toneB(600, kToneAmplitude);
    talkerB.devices.SetCaptureGenerator([&toneB](int16_t* samples, int count) { toneB.fill(samples, count); });
    const std::string id = establishedCall("PCMU");
    ASSERT_NE(id, "");
    ASSERT_TRUE(bHearsTone());
    for (int round = 0; round < 3; ++round) {
        const double snr = snrOfToneAtB();
        RecordProperty("snr_db_" + std::to_string(round), std::to_string(snr));
        EXPECT_GE(snr, 35.0);
    }
    talkerB.devices.SetCaptureGenerator({});
    hangUp(id);
}

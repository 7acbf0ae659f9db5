#include "AudioCallSupport.h"
#include "support/AudioSignals.h"
#include "support/LossyUdpProxy.h"
#include "support/SignalMeasures.h"
#include "support/UdpTestPeer.h"

#include "call/ManagerPair.h"
#include "call/VandrelCandidate.h"
#include "call/VandrelCandidateTables.h"
#include "media/G711.h"
#include "media/XPlayer.h"
#include "media/XRecorder.h"
#include "platform/devices/FileAudioDeviceFactory.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kToneHz = 1000;
constexpr double kToneAmplitude = 8000;

/// One engine's media and file devices. They outlive the managers (function-local statics), whose
/// sessions' threads use them until the pair's end.
struct AudioEnd {
    audiotest::RecordingMediaFactory media;
    FileAudioDeviceFactory devices;
    std::atomic<bool> talking{true};
    testsupport::ToneGenerator tone{kToneHz, kToneAmplitude};
};
AudioEnd& endOf(int which) {
    static AudioEnd ends[2];
    return ends[which];
}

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

/// Two engines with real media on file devices: A captures a 1 kHz tone (or silence while not talking), B
/// plays into its recording. B's announced audio address is rewritten to a lossy proxy in front of it, so
/// everything A sends B crosses the proxy.
class AudioCallPair : public ManagerPair {
protected:
    AudioCallPair() {
        for (int i = 0; i < 2; ++i) {
            endOf(i).devices.Recording()->Clear();
            endOf(i).talking = true;
        }
        AudioEnd& endA = endOf(0);
        endA.devices.SetCaptureGenerator([&endA](int16_t* samples, int count) {
            endA.tone.fill(samples, count);
            if (!endA.talking.load()) {
                std::fill(samples, samples + count, int16_t{0});
            }
        });
        contextA.SetMediaFactory(&endOf(0).media);
        contextB.SetMediaFactory(&endOf(1).media);
        contextA.SetDeviceFactory(&endOf(0).devices);
        contextB.SetDeviceFactory(&endOf(1).devices);
        setFilter([this](PairStanza& stanza) {
            rewrite(stanza);
            return true;
        });
    }
    ~AudioCallPair() override {
        setFilter({});
        a.reset();
        b.reset();
    }

    void setOptions(int encryption, int silence) {
        contextA.SetCallOptions({2, encryption, silence});
        contextB.SetCallOptions({2, encryption, silence});
    }

    /// A calls B with the codec; B accepts; the clock runs a second at a time until both ends are
    /// established. The session id, or "" when the call did not get there.
    std::string establishedCall(const char* codec, bool muteA = false) {
        const size_t before = incomingAtB().size();
        proxy->KeepRtp(200);
        const ZString peer(kBob);
        const ZString wanted(codec);
        if (a->Call_S60(&peer, &wanted) == nullptr ||
            !eventually([&] { return incomingAtB().size() > before; })) {
            return "";
        }
        const std::string line = incomingAtB().back();
        const std::string session = line.substr(9, line.find(' ', 9) - 9);
        if (muteA) {
            a->MuteMicrophone(session.c_str(), true);
        }
        if (b->Accept(session.c_str(), codec) != 1) {
            return "";
        }
        for (int second = 0; second < 10 && !bothEstablished(session); ++second) {
            clock.advanceMs(1100);
            eventually([&] { return bothEstablished(session); }, std::chrono::milliseconds(700));
        }
        return bothEstablished(session) ? session : "";
    }
    std::vector<std::string> incomingAtB() {
        std::vector<std::string> found;
        for (const std::string& line : endB.lines()) {
            if (line.rfind("incoming ", 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }
    bool bothEstablished(const std::string& session) {
        return endA.hasLine("out-established " + session) && endB.hasLine("in-established " + session);
    }

    /// Waits until B's last 0.4 s of playback hold the tone at a third of its amplitude or more.
    bool bHearsTone(std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        return eventually(
            [&] {
                const std::vector<int16_t> played = endOf(1).devices.Recording()->Samples();
                if (played.size() < 3200) {
                    return false;
                }
                return testsupport::goertzelAmplitude(played.data() + played.size() - 3200, 3200, kToneHz) >
                       kToneAmplitude / 3;
            },
            bound);
    }

    /// Waits until B's playback has taken `more` blocks beyond those it has now.
    void playAtB(size_t more) {
        const auto& recording = endOf(1).devices.Recording();
        ASSERT_TRUE(recording->WaitForBlocks(recording->BlockCount() + more, std::chrono::seconds(5)));
    }
    /// A ends the call; both ends have let it go.
    void hangUp(const std::string& id) {
        a->Terminate(id.c_str());
        ASSERT_NE(endA.waitLine("released " + id), "");
        ASSERT_NE(endB.waitLine("released " + id), "");
        ASSERT_TRUE(eventually([&] { return sessionOf(*a, id) == nullptr && sessionOf(*b, id) == nullptr; }));
        // The proxy has passed on what was still on its way, so the next call's datagrams are its own.
        int forwarded = -1;
        ASSERT_TRUE(eventually([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int now = proxyOf().counts().forwarded;
            const bool quiet = now == forwarded;
            forwarded = now;
            return quiet;
        }));
    }

    std::shared_ptr<VandrelSession> sessionOf(VandrelManager& manager, const std::string& id) {
        return manager.FindSession(id.c_str());
    }
    SessionMedia* mediaOf(int which) { return endOf(which).media.last.load(); }

    /// Waits until the proxy kept `count` RTP datagrams from A.
    std::vector<std::string> keptFromA(size_t count) {
        eventually([&] { return proxyOf().KeptRtp().size() >= count; });
        return proxyOf().KeptRtp();
    }
    LossyUdpProxy& proxyOf() { return *proxy; }

    std::unique_ptr<LossyUdpProxy> proxy =
        std::make_unique<LossyUdpProxy>("127.0.0.4", sockaddr_in{}, 7, LossyUdpProxy::Faults{});
    /// Speex offered and accepted under id 97 (not the engine's own 98) when asked.
    std::atomic<bool> speexAs97{false};

private:
    /// A's and B's audio addresses become the proxy's back and front: all their audio crosses it.
    void rewrite(PairStanza& stanza) {
        if (speexAs97) {
            stanza.text =
                std::regex_replace(stanza.text, std::regex("name='speex' id='98'"), "name='speex' id='97'");
        }
        const bool fromB = bare(stanza.from) == bare(kBob);
        static const std::regex audioOfA("(name='rtp'[^>]*address=')127\\.0\\.0\\.2(' port=')([0-9]+)'");
        static const std::regex audioOfB("(name='rtp'[^>]*address=')127\\.0\\.0\\.3(' port=')([0-9]+)'");
        std::smatch match;
        if (!std::regex_search(stanza.text, match, fromB ? audioOfB : audioOfA)) {
            return;
        }
        if (fromB) {
            proxy->SetTarget(loopback(std::stoi(match[3].str()), "127.0.0.3"));
        }
        const sockaddr_in side = fromB ? proxy->front() : proxy->back();
        char address[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &side.sin_addr, address, sizeof address);
        stanza.text = match.prefix().str() + match[1].str() + address + match[2].str() +
                      std::to_string(ntohs(side.sin_port)) + "'" + match.suffix().str();
    }
};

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
            // μ-law keeps the tone's shape: compare what B played with the tone itself.
            playAtB(10);
            const std::vector<int16_t> played = endOf(1).devices.Recording()->Samples();
            const std::vector<int16_t> tail(played.end() - 1600, played.end());
            const std::vector<int16_t> reference = testsupport::makeTone(kToneHz, kToneAmplitude, 1600);
            EXPECT_GE(testsupport::snrAfterAlignment(reference, tail, 16), 30.0);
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
    EXPECT_LT(toneInPayloads(kept), kToneAmplitude / 20);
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
    EXPECT_GE(headerOf(kept[0]).timestamp, 20u * 160u);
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

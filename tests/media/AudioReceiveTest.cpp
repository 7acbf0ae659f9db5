#include "AudioReceiveFixture.h"
#include "FakeAudioDevice.h"
#include "support/AudioSignals.h"

#include "media/G711.h"
#include "media/PlayoutLevel.h"
#include "net/InetAddress.h"

#include <speex/speex.h>

#include <algorithm>
#include <chrono>
#include <thread>

using audiotest::pongFor;
using audiotest::readCheck;
using audiotest::stunMessage;

namespace {

/// Ten Speex frames (quality 4, 20 bytes each) of a loud 1 kHz tone.
std::string speexTone() {
    void* encoder = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_NB));
    int quality = 4;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<int16_t> tone = testsupport::makeTone(1000, 12000, 1600);
    std::string payload;
    for (int frame = 0; frame < 10; ++frame) {
        speex_bits_reset(&bits);
        speex_encode_int(encoder, tone.data() + frame * 160, &bits);
        char bytes[200];
        const int n = speex_bits_write(&bits, bytes, sizeof bytes);
        payload.append(bytes, static_cast<size_t>(n));
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    return payload;
}

/// mu-law 0x00 decodes to the loudest negative sample, 0xFF to zero.
const std::string kLoud160(160, '\0');

}  // namespace

TEST_F(AudioReceiveFixture, ChecksFromThePeerAreAnsweredLikeTheyCameAndLearntOnce) {
    start("PCMU", "0");
    struct Row {
        bool scrambled;
        int scramblingAfter;
    };
    // The scrambled check leaves the call scrambled; the first plain one drops it to plain.
    for (const Row row : {Row{true, 2}, Row{false, 1}}) {
        SCOPED_TRACE(row.scrambled);
        const std::string check = stunMessage(STUNMessage::kBindingRequest, rightPair(), row.scrambled);
        deliver(peer, check);
        bool scrambled = false;
        const STUNMessage answer = readCheck(peer.receive(2000), &scrambled);
        const STUNMessage request = readCheck(check);
        ZString username(STUNMessage::kCapacity);
        EXPECT_EQ(scrambled, row.scrambled);
        EXPECT_EQ(answer.GetType(), STUNMessage::kBindingResponse);
        EXPECT_TRUE(answer.SameTransactionId(request));
        ASSERT_EQ(answer.GetUsername(&username), 1);
        EXPECT_EQ(std::string(username.c_str()), rightPair());
        EXPECT_EQ(session->Options().StunScramblingMode, row.scramblingAfter);
    }
    EXPECT_EQ(context.CallOptions().StunScramblingMode, 2);
    EXPECT_EQ(withLink([](auto& tables, auto&, auto&) { return tables.CountCandidates(); }), 1);

    // The same pair from an address the peer never named: answered, learnt once.
    UdpTestPeer other("127.0.0.8");
    for (int i = 0; i < 2; ++i) {
        deliver(other, stunMessage(STUNMessage::kBindingRequest, rightPair(), true));
        EXPECT_NE(other.receive(2000), "");
    }
    withLink([&](VandrelCandidateTables& tables, auto&, auto&) {
        ASSERT_EQ(tables.CountCandidates(), 2);
        const VandrelCandidate* learnt = tables.HisCandidate(1);
        EXPECT_STREQ(learnt->c_type.c_str(), "local");
        EXPECT_STREQ(learnt->c_password.c_str(), "XMWCO_YB_BGI_KPN");
        EXPECT_STREQ(learnt->c_username.c_str(), kPeerName);
        EXPECT_STREQ(learnt->c_address.c_str(), "127.0.0.8");
        EXPECT_EQ(learnt->c_port.c_str(), std::to_string(other.port()));
    });
}

// An engine bound to every address of the machine, announcing one of them (127.0.0.2), with a peer on another
// loopback address (127.0.0.7). The route to the peer leaves from 127.0.0.1, yet the answer to the peer's
// check comes from the address the check went to, the only one the peer takes an answer from. The engine
// sends nothing to the loopback address the peer named until a check of the call came from it; then it does.
TEST_F(AudioReceiveFixture, AnEngineOnEveryAddressAnswersFromTheOneAskedAndChecksALoopbackPeerOnceHeard) {
    context.SetBindAddress("0.0.0.0");
    start("PCMU", "0");
    recorder()->PingCandidates();
    // The check would be in the peer's queue by now: the send is done when PingCandidates returns.
    EXPECT_EQ(peer.receive(100), "") << "a loopback address only named by the peer was sent to";

    deliver(peer, stunMessage(STUNMessage::kBindingRequest, rightPair(), true));
    sockaddr_in from{};
    ASSERT_NE(peer.receive(2000, &from), "");
    EXPECT_TRUE(inetaddress::SameEndpoint(from, engine()))
        << "answered from " << inetaddress::Format(from) << ":" << inetaddress::PortOf(from);

    clock.advanceMs(1100);
    recorder()->PingCandidates();
    bool scrambled = false;
    const STUNMessage check = readCheck(peer.receive(2000), &scrambled);
    EXPECT_EQ(check.GetType(), STUNMessage::kBindingRequest);
}

TEST_F(AudioReceiveFixture, AnAnswerMakesTheCandidateAvailableAndTheCallEstablishedOnce) {
    start("PCMU", "0");
    peer.serve([](const std::string& check, const sockaddr_in&) {
        return std::vector<UdpTestPeer::Reply>{{pongFor(check)}};
    });
    // Before the call is established the capture queue and the canceller's far end fill up.
    SessionMedia* sessionMedia = media.last.load();
    ASSERT_TRUE(eventually([&] { return recorder()->Recorder().QueuedBytes() >= 3200; }));
    int playerQueue = -1;
    int farEnd = -1;
    int captureQueue = -1;
    callback.hook = [&] {
        playerQueue = player()->Player().QueuedBytes();
        farEnd = sessionMedia->Canceller().FarEndCount();
        captureQueue = recorder()->Recorder().QueuedBytes();
    };

    recorder()->PingCandidates();
    ASSERT_TRUE(eventually([&] {
        return withLink([](auto& tables, auto&, VandrelMYCandidate& mine) {
            return tables.HisCandidate(0)->availability == VandrelCandidate::kAvailable &&
                   mine.answer_state == 1;
        });
    }));
    EXPECT_EQ(callback.count.load(), 0);
    // The capture thread uses up the far end as it goes: a large store shows the reset.
    const std::vector<int16_t> played(40000, 1000);
    ASSERT_TRUE(sessionMedia->Canceller().AddFarEnd(played.data(), static_cast<int>(played.size())));
    clock.advanceMs(1100);
    ASSERT_TRUE(eventually([&] { return callback.count.load() == 1; }));
    EXPECT_EQ(session->State(), VandrelSession::kStateIncomingEstablished);
    withLink([](VandrelCandidateTables& tables, VandrelAudioLink& link, auto&) {
        EXPECT_EQ(link.current_candidate, tables.HisCandidate(0));
    });
    EXPECT_LE(playerQueue, 320);
    EXPECT_LE(farEnd, 160);
    EXPECT_LE(captureQueue, 320);

    // Further rounds keep the candidate and never establish again.
    for (int round = 0; round < 3; ++round) {
        recorder()->PingCandidates();
        ASSERT_TRUE(eventually([&] {
            return withLink([&](auto&, VandrelAudioLink& link, auto&) { return link.pong_received == 1; });
        }));
        clock.advanceMs(1100);
        ASSERT_TRUE(eventually([&] {
            return withLink([&](auto&, VandrelAudioLink& link, auto&) { return link.ping_sent == 0; });
        }));
    }
    EXPECT_EQ(callback.count.load(), 1);
}

TEST_F(AudioReceiveFixture, ACandidateSilentForFiveSecondsExpiresAndAnotherIsElected) {
    start("PCMU", "0");
    UdpTestPeer second("127.0.0.8");
    addCandidate(second);
    std::atomic<bool> firstAnswers{true};
    std::atomic<bool> secondAnswers{true};
    peer.serve([&](const std::string& check, const sockaddr_in&) {
        return firstAnswers ? std::vector<UdpTestPeer::Reply>{{pongFor(check)}}
                            : std::vector<UdpTestPeer::Reply>{};
    });
    second.serve([&](const std::string& check, const sockaddr_in&) {
        return secondAnswers ? std::vector<UdpTestPeer::Reply>{{pongFor(check)}}
                             : std::vector<UdpTestPeer::Reply>{};
    });
    auto current = [&] {
        return withLink([](auto&, VandrelAudioLink& link, auto&) { return link.current_candidate; });
    };
    auto slot = [&](int i) {
        return withLink([i](VandrelCandidateTables& tables, auto&, auto&) { return tables.HisCandidate(i); });
    };
    // One second of the call: checks out, the answers in, then the periodic check (which clears the
    // counters).
    auto second_of_call = [&](int answering) {
        recorder()->PingCandidates();
        ASSERT_TRUE(eventually([&] {
            return withLink([&](auto&, VandrelAudioLink& link, auto&) {
                return link.ping_sent == 2 && link.pong_received == answering;
            });
        }));
        clock.advanceMs(1010);
        ASSERT_TRUE(eventually([&] {
            return withLink([&](auto&, VandrelAudioLink& link, auto&) { return link.ping_sent == 0; });
        }));
    };

    second_of_call(2);
    EXPECT_EQ(current(), slot(0));
    firstAnswers = false;
    // The first candidate's last answer came before the first periodic check; 5 s later it expires.
    for (int i = 0; i < 3; ++i) {
        second_of_call(1);
        EXPECT_EQ(current(), slot(0));
    }
    second_of_call(1);
    EXPECT_EQ(current(), slot(1));
    EXPECT_EQ(slot(0)->availability, VandrelCandidate::kNotAnswered);

    // Nobody answers any more: the own candidate expires and nothing stays elected.
    secondAnswers = false;
    for (int i = 0; i < 5; ++i) {
        second_of_call(0);
    }
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(withLink([](auto&, auto&, VandrelMYCandidate& mine) { return mine.answer_state; }), 2);
    EXPECT_EQ(callback.count.load(), 1);
}

TEST_F(AudioReceiveFixture, AudioIsDecodedByTheNegotiatedCodecAndItsLengths) {
    std::string pcmx = kLoud160 + std::string(220, '\x7f');
    struct Row {
        const char* codec;
        const char* id;
        int pt;
        std::string payload;
        int played;   ///< 20 ms blocks heard
        int counted;  ///< frames counted as received
    };
    const Row rows[] = {
        {"speex", "98", 98, speexTone(), 10, 10},
        {"PCMU", "0", 0, kLoud160, 1, 1},
        {"PCMU", "0", 0, std::string(240, '\0'), 0, 0},
        {"PCMU", "0", 98, kLoud160, 0, 0},
        {"speex", "98", 98, kLoud160, 0, 0},
        {"PCMX", "99", 99, pcmx, 1, 1},
        {"PCMY", "89", 89, std::string(800, '\0'), 5, 5},
        {"PCMY", "89", 89, std::string(400, '\0'), 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.codec) + " " + std::to_string(row.payload.size()));
        start(row.codec, row.id);
        verify(peer);
        ASSERT_TRUE(devices.Recording()->WaitForBlocks(3, std::chrono::seconds(5)));
        deliver(peer, rtp(row.pt, 1, row.payload));
        playOn(static_cast<size_t>(row.played) + 3);
        EXPECT_EQ(loudBlocks(), row.played);
        EXPECT_EQ(withLink([](auto&, VandrelAudioLink& link, auto&) { return link.voice_received; }),
                  row.counted);
        EXPECT_EQ(player()->LastPayloadType(), row.pt);
    }
}

TEST_F(AudioReceiveFixture, PcmxPlaysExactlyItsFirst160Bytes) {
    start("PCMX", "99");
    verify(peer);
    deliver(peer, rtp(99, 1, kLoud160 + std::string(220, '\x20')));
    playOn(4);
    const std::vector<int16_t> samples = devices.Recording()->Samples();
    const uint8_t codes[] = {0x00, 0x20};
    int16_t decoded[2] = {};
    int capacity = sizeof decoded;
    UlawToLinear(&capacity, codes, 2, decoded);
    EXPECT_EQ(std::count(samples.begin(), samples.end(), decoded[0]), 160);
    EXPECT_EQ(std::count(samples.begin(), samples.end(), decoded[1]), 0);
}

TEST_F(AudioReceiveFixture, SequenceGapsCountAsLossFromTheFirstPacketOn) {
    start("PCMU", "0");
    verify(peer);
    for (int sequence : {7, 10, 11, 3}) {
        deliver(peer, rtp(0, sequence, kLoud160));
    }
    EXPECT_EQ(withLink([](auto&, VandrelAudioLink& link, auto&) { return link.voice_packet_loss; }), 2);
}

TEST_F(AudioReceiveFixture, AMutedSpeakerCountsButPlaysNothing) {
    start("PCMU", "0");
    verify(peer);
    session->MuteSpeaker(true);
    deliver(peer, rtp(0, 1, kLoud160));
    playOn(4);
    EXPECT_EQ(loudBlocks(), 0);
    EXPECT_EQ(withLink([](auto&, VandrelAudioLink& link, auto&) { return link.voice_received; }), 1);
    session->MuteSpeaker(false);
    deliver(peer, rtp(0, 2, kLoud160));
    playOn(4);
    EXPECT_EQ(loudBlocks(), 1);
}

TEST_F(AudioReceiveFixture, PlainAudioFromTheElectedCandidateSwitchesThisCallOnly) {
    start("PCMU", "0");
    peer.serve([](const std::string& bytes, const sockaddr_in&) {
        const int kind = static_cast<uint8_t>(bytes[0]) >> 4;
        return kind == 0x3 ? std::vector<UdpTestPeer::Reply>{{pongFor(bytes)}}
                           : std::vector<UdpTestPeer::Reply>{};
    });
    establish();

    deliver(peer, rtp(0, 1, kLoud160, true));
    EXPECT_EQ(session->Options().MediaEncryptionMode, 2);
    deliver(peer, rtp(0, 2, kLoud160));
    EXPECT_EQ(session->Options().MediaEncryptionMode, 1);
    EXPECT_EQ(session->Options().StunScramblingMode, 2);
    EXPECT_EQ(context.CallOptions().MediaEncryptionMode, 2);
    playOn(5);
    EXPECT_EQ(loudBlocks(), 2);
}

TEST_F(AudioReceiveFixture, AStrangerIsNeitherAnsweredLearntElectedHeardNorObeyed) {
    start("PCMU", "0");
    ASSERT_TRUE(devices.Recording()->WaitForBlocks(3, std::chrono::seconds(5)));
    const std::string strangerName = "STRANGER0000FFFF";
    // A real check of ours, whose id the stranger learns and answers from its own address.
    recorder()->PingCandidates();
    const std::string ours = peer.receive(2000);
    ASSERT_NE(ours, "");
    const std::string datagrams[] = {
        stunMessage(STUNMessage::kBindingRequest, ownName() + strangerName, true),
        stunMessage(STUNMessage::kBindingRequest, ownName() + strangerName, false),
        stunMessage(STUNMessage::kBindingRequest, std::string(kPeerName) + ownName(), false),
        stunMessage(STUNMessage::kBindingResponse, std::string(kPeerName) + ownName(), true),
        stunMessage(STUNMessage::kBindingResponse, std::string(kPeerName) + ownName(), false),
        pongFor(ours),
        stunMessage(STUNMessage::kBindingErrorResponse, std::string(kPeerName) + ownName(), false),
        rtp(0, 1, kLoud160),
        rtp(0, 2, kLoud160, true),
    };
    for (const std::string& datagram : datagrams) {
        deliver(stranger, datagram);
    }
    EXPECT_EQ(stranger.receive(100), "");

    clock.advanceMs(1100);
    ASSERT_TRUE(eventually([&] {
        return withLink([](VandrelCandidateTables& tables, auto&, auto&) {
            return tables.HisCandidate(0)->availability == VandrelCandidate::kNotAnswered;
        });
    }));
    withLink([](VandrelCandidateTables& tables, VandrelAudioLink& link, VandrelMYCandidate& mine) {
        EXPECT_EQ(tables.CountCandidates(), 1);
        EXPECT_EQ(link.current_candidate, nullptr);
        EXPECT_NE(mine.answer_state, 1);
    });
    EXPECT_EQ(session->State(), VandrelSession::kStateAcceptedHere);
    EXPECT_EQ(callback.count.load(), 0);
    EXPECT_EQ(session->Options().StunScramblingMode, 2);
    EXPECT_EQ(session->Options().MediaEncryptionMode, 2);
    EXPECT_EQ(player()->LastPayloadType(), -1);
    playOn(3);
    EXPECT_EQ(loudBlocks(), 0);

    // The real answer still counts: the check was not used up by the stranger's copy.
    deliver(peer, pongFor(ours));
    EXPECT_EQ(withLink([](VandrelCandidateTables& tables, auto&, auto&) {
                  return tables.HisCandidate(0)->availability;
              }),
              VandrelCandidate::kAvailable);
}

TEST_F(AudioReceiveFixture, APacedStreamArrivesWholeAndInOrderOnTheFileDevice) {
    start("PCMU", "0");
    verify(peer);
    const std::vector<int16_t> tone = testsupport::makeTone(1000, 8000, 50 * 160);
    std::vector<std::vector<int16_t>> expected;
    ASSERT_TRUE(devices.Recording()->WaitForBlocks(3, std::chrono::seconds(5)));
    for (int packet = 0; packet < 50; ++packet) {
        std::string payload(160, '\0');
        for (int i = 0; i < 160; ++i) {
            payload[static_cast<size_t>(i)] =
                static_cast<char>(LinearToUlaw(tone[static_cast<size_t>(packet * 160 + i)]));
        }
        std::vector<int16_t> decoded(160);
        int capacity = 320;
        UlawToLinear(&capacity, reinterpret_cast<const uint8_t*>(payload.data()), 160, decoded.data());
        expected.push_back(decoded);
        // One packet per block the device takes, as a sender paced at 20 ms would deliver them.
        playOn(1);
        deliver(peer, rtp(0, packet, payload));
    }
    playOn(4);
    size_t next = 0;
    for (const AudioRecording::Block& block : devices.Recording()->Blocks()) {
        if (next < expected.size() && block.samples == expected[next]) {
            ++next;
        }
    }
    EXPECT_EQ(next, expected.size());
    EXPECT_EQ(loudBlocks(), 50);
    EXPECT_EQ(withLink([](auto&, VandrelAudioLink& link, auto&) { return link.voice_packet_loss; }), 0);
}

TEST_F(AudioReceiveFixture, CheckLogLinesCarryNoFullUserNameOrPassword) {
    start("PCMU", "0");
    peer.serve([](const std::string& check, const sockaddr_in&) {
        return std::vector<UdpTestPeer::Reply>{{pongFor(check)}};
    });
    establish();
    UdpTestPeer other("127.0.0.8");
    deliver(other, stunMessage(STUNMessage::kBindingRequest, rightPair(), true));
    const std::string secrets[] = {ownName(), kPeerName, "secretpassword00"};
    auto logged = [&](const char* text) {
        for (const std::string& line : logHost.requests()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    for (const char* line : {"PING TO[0]", "PONG FROM[0]", "PING FROM[0]",
                             "NEW Candidate learnt from ICE PING", "New candidate elected"}) {
        EXPECT_TRUE(eventually([&] { return logged(line); })) << line;
    }
    for (const std::string& line : logHost.requests()) {
        for (const std::string& secret : secrets) {
            EXPECT_EQ(line.find(secret.substr(4)), std::string::npos) << line;
        }
    }
}

namespace {

/// Sends the datagrams from who to the engine in rounds small enough for the media socket's 8 KB receive
/// buffer, each round handled before the next goes.
void flood(XPlayer& player, UdpTestPeer& who, const sockaddr_in& engine, const std::vector<std::string>& datagrams) {
    constexpr size_t kRound = 8;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    uint64_t expected = player.Datagrams();
    for (size_t at = 0; at < datagrams.size(); at += kRound) {
        const size_t end = std::min(datagrams.size(), at + kRound);
        for (size_t i = at; i < end; ++i) {
            who.sendTo(datagrams[i], engine);
        }
        expected += end - at;
        while (player.Datagrams() < expected) {
            ASSERT_LT(std::chrono::steady_clock::now(), bound)
                << "handled " << player.Datagrams() << " of " << expected;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
}

}  // namespace

// A verified peer alternating sequence numbers 0 and 65535 makes every other packet a gap of 65,534: far
// more than 32 bits hold within a second of them. The loss is counted whole and nothing overflows.
TEST_F(AudioReceiveFixture, AnAlternatingSequenceFloodIsCountedWithoutOverflow) {
    start("PCMU", "0");
    verify(peer);
    constexpr int kPairs = 33000;  // 33,000 x 65,534 > 2^31
    const std::string low = rtp(0, 0, kLoud160);
    const std::string high = rtp(0, 65535, kLoud160);
    std::vector<std::string> datagrams;
    for (int i = 0; i < kPairs; ++i) {
        datagrams.push_back(low);
        datagrams.push_back(high);
    }
    flood(*player(), peer, engine(), datagrams);
    EXPECT_EQ(withLink([](auto&, VandrelAudioLink& link, auto&) { return link.voice_packet_loss; }),
              int64_t{kPairs} * 65534);
    EXPECT_EQ(withLink([](auto&, VandrelAudioLink& link, auto&) { return link.voice_received; }),
              2 * kPairs);
}

// 10,000 checks from a stranger cost a few lines in full and then one line a second that counts the rest;
// the peer's own checks are still logged.
TEST_F(AudioReceiveFixture, AStrangersFloodOfChecksWritesABoundedNumberOfLines) {
    start("PCMU", "0");
    constexpr int kChecks = 10000;
    const std::vector<std::string> checks(
        kChecks, stunMessage(STUNMessage::kBindingRequest, ownName() + "STRANGER0000FFFF", true));
    flood(*player(), stranger, engine(), checks);
    // A second later one more: its lines come with the count of those left out.
    clock.advanceMs(1100);
    deliver(stranger, checks.front());
    const std::string summary = "XPlayer() " + std::to_string(kChecks - RefusedCheckLog::kBurst) +
                                " refused checks from 127.0.0.6 were not logged";
    ASSERT_TRUE(logHost.waitForRequestHolding(summary, std::chrono::seconds(5)));
    verify(peer);
    ASSERT_TRUE(logHost.waitForRequestHolding("PING FROM[0]: 127.0.0.7:", std::chrono::seconds(5)));
    int strangerLines = 0;
    for (const std::string& line : logHost.requests()) {
        strangerLines += line.find("127.0.0.6") != std::string::npos ? 1 : 0;
    }
    // PING FROM and PING refused for the first few and the one a second later, and the count.
    EXPECT_EQ(strangerLines, 2 * (RefusedCheckLog::kBurst + 1) + 1);
    EXPECT_EQ(stranger.receive(100), "") << "nothing was answered";
}

namespace {

/// Playback on a fake device whose every turn the test lets go (no pacing, no real time); capture from the
/// file devices (silence).
class GatedPlayback : public AudioDeviceFactory {
public:
    explicit GatedPlayback(FileAudioDeviceFactory& files) : files_(files) {}
    std::unique_ptr<AudioDevice> CreateAudioDevice(AudioDirection direction) override {
        if (direction == AudioDirection::Capture) {
            return files_.CreateAudioDevice(direction);
        }
        return std::make_unique<mediatest::FakeAudioDevice>(direction, script);
    }
    std::shared_ptr<mediatest::FakeAudioScript> script = [] {
        auto made = std::make_shared<mediatest::FakeAudioScript>();
        made->freeCalls = MPlayer::kDeviceBlocks;  // the silence the player starts the device with
        return made;
    }();

private:
    FileAudioDeviceFactory& files_;
};

}  // namespace

// A peer sends one PCMU block per 20 ms of the engine's clock, one per turn of the player, then nothing
// for ten turns, then those ten blocks at once with the next: the queue holds eleven blocks where it held
// one. The queue ran dry before them, so they are late: they are shed down to the target at once, and as
// the burst's jitter fades and the target with it, the queue follows within the 500 ms a run dry counts:
// from then on it stays at its target (one block and a cushion, less than the 5 ms the level leaves alone
// above it), well within two seconds; never again more than a block above it, and never runs short.
TEST_F(AudioReceiveFixture, ALateBurstOfTenBlocksIsShedBackToTheTargetWithinTwoSeconds) {
    GatedPlayback gated(devices);
    context.SetDeviceFactory(&gated);
    start("PCMU", "0");
    verify(peer);
    mediatest::FakeAudioScript& device = *gated.script;
    ASSERT_TRUE(device.waitForCalls(MPlayer::kDeviceBlocks + 1));
    MPlayer& player = this->player()->Player();
    int calls = MPlayer::kDeviceBlocks + 1;
    int sequence = 0;
    auto packet = [&] {
        const std::string datagram = rtp(0, sequence, kLoud160, false, static_cast<uint32_t>(sequence) * 160);
        ++sequence;
        return datagram;
    };
    // One turn of the player after 20 ms: it takes its block and waits in the next hand-over.
    auto turn = [&] {
        clock.advanceMs(20);
        device.release(1);
        ASSERT_TRUE(device.waitForCalls(++calls));
    };

    for (int i = 0; i < 60; ++i) {
        deliver(peer, packet());
        EXPECT_EQ(player.QueuedBytes(), 320) << i;
        turn();
    }
    const int target = player.TargetBytes();
    EXPECT_GE(target, 320 + 160);
    std::vector<std::string> late;
    for (int i = 0; i < 10; ++i) {
        late.push_back(packet());
        turn();
    }
    for (const std::string& datagram : late) {
        deliver(peer, datagram);
    }
    int backAt = -1;
    int settledAt = -1;
    for (int i = 0; i < 150; ++i) {
        deliver(peer, packet());
        const int queued = player.QueuedBytes();
        if (i == 0) {
            EXPECT_EQ(queued, 11 * 320);
        }
        const int atTarget = player.TargetBytes() + PlayoutLevel::kMinShedBytes;
        if (backAt < 0 && queued < atTarget) {
            backAt = i;
        }
        settledAt = queued < atTarget ? (settledAt < 0 ? i : settledAt) : -1;
        if (backAt >= 0) {
            EXPECT_LE(queued, player.TargetBytes() + 320) << "turn " << i << ": more than a block above its target";
            EXPECT_GE(queued, 320) << "turn " << i << ": shed too much, the turn ran short";
        }
        turn();
    }
    EXPECT_EQ(backAt, 1) << "the late blocks are shed at the first turn that finds them";
    ASSERT_GE(settledAt, 0) << "the queue stayed above its target";
    EXPECT_LE(settledAt, PlayoutLevel::kLateTurns) << "half a second of turns";
    EXPECT_EQ(player.TargetBytes(), target) << "the burst's jitter has faded";
    EXPECT_LE(player.ShedBytes(), 11 * 320 - target);
    EXPECT_GT(player.ShedBytes(), 11 * 320 - target - PlayoutLevel::kMinShedBytes);
    // The call and its devices go before the factory that made them.
    session.reset();
}

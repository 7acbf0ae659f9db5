#pragma once

#include "AudioCallSupport.h"
#include "support/UdpTestPeer.h"

#include "call/ManualVandrelClock.h"
#include "call/VandrelCandidateTables.h"
#include "call/VandrelContext.h"
#include "call/VandrelMYCandidate.h"
#include "call/VandrelPayload.h"
#include "call/VandrelSession.h"
#include "media/AesContextPair.h"
#include "media/XPlayer.h"
#include "media/XRecorder.h"
#include "net/ZConnection.h"
#include "platform/devices/FileAudioDeviceFactory.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

/// One engine on 127.0.0.2 with a manual clock, its real media on file devices and its log going to a
/// local listener, and an accepted incoming audio call from a scripted peer on 127.0.0.7 whose one
/// candidate (user name `kPeerName`) the session knows; a stranger stands on 127.0.0.6.
class AudioReceiveFixture : public ::testing::Test {
protected:
    static constexpr const char* kPeerName = "PEERNAME0000ABCD";
    static constexpr const char* kPeer = "bob@example.org/p";

    AudioReceiveFixture() {
        logHost.listen();
        connection.Start();
        context.SetClock(&clock);
        // The tests here drive the checks by hand and play the peer's audio themselves.
        media.SetSendLoop(false);
        context.SetMediaFactory(&media);
        context.SetDeviceFactory(&devices);
        context.SetBindAddress("127.0.0.2");
        context.SetAddressSource([] { return std::vector<std::string>{"127.0.0.2"}; });
    }
    ~AudioReceiveFixture() override { session.reset(); }

    /// A fresh accepted call offering one codec, with the peer's candidate known.
    void start(const char* codec, const char* id) {
        session.reset();
        devices.Recording()->Clear();
        session = VandrelSession::Make(context, &callback, kPeer, kPeer, "88800000042", false);
        session->SetState(VandrelSession::kStateIncoming);
        {
            ZString idText(id);
            ZString nameText(codec);
            ZString rate("8000");
            std::lock_guard<ZMutex> lock(session->Mutex());
            session->Payloads().AddPayload(std::make_unique<VandrelPayload>(&idText, &nameText, &rate));
        }
        addCandidate(peer);
        ASSERT_EQ(session->Accept(codec), 1);
        ASSERT_TRUE(eventually([&] { return session->GatheringDone(); }));
        ASSERT_NE(player(), nullptr);
    }

    void addCandidate(UdpTestPeer& who) {
        const std::string port = std::to_string(who.port());
        char address[INET_ADDRSTRLEN];
        const sockaddr_in bound = who.address();
        inet_ntop(AF_INET, &bound.sin_addr, address, sizeof address);
        std::lock_guard<ZMutex> lock(session->Mutex());
        session->Candidates().AddCandidate(
            std::make_unique<VandrelCandidate>("udp", "1", kPeerName, "secretpassword00", "local", "0", "0",
                                               address, port.c_str(), clock.Now()));
    }

    XPlayer* player() { return media.last.load()->Player(); }
    XRecorder* recorder() { return media.last.load()->Recorder(); }
    std::string ownName() {
        std::lock_guard<ZMutex> lock(session->Mutex());
        return session->MyCandidate()->c_username.c_str();
    }
    /// The user name pair of a check from the peer: our name, then the peer's.
    std::string rightPair() { return ownName() + kPeerName; }
    sockaddr_in engine() {
        return loopback(std::atoi(session->MyCandidate()->local_port.c_str()), "127.0.0.2");
    }

    /// Sends a datagram from who to the engine and waits until the player has handled it.
    void deliver(UdpTestPeer& who, const std::string& bytes) {
        const uint64_t before = player()->Datagrams();
        who.sendTo(bytes, engine());
        ASSERT_TRUE(eventually([&] { return player()->Datagrams() > before; }));
    }
    /// The peer's check with the right pair: its source becomes verified.
    void verify(UdpTestPeer& who) {
        deliver(who, audiotest::stunMessage(STUNMessage::kBindingRequest, rightPair(), true));
        ASSERT_NE(who.receive(2000), "");
    }

    /// Runs fn on the peer candidate in the slot, under the session mutex.
    template <typename Fn>
    auto withLink(Fn fn) {
        std::lock_guard<ZMutex> lock(session->Mutex());
        return fn(session->Candidates(), session->AudioLink(), *session->MyCandidate());
    }

    /// With the peer answering checks: one set of checks, its answer, then the periodic check that elects
    /// the peer's candidate and establishes the call.
    void establish() {
        recorder()->PingCandidates();
        ASSERT_TRUE(eventually([&] {
            return withLink([](VandrelCandidateTables& tables, auto&, auto&) {
                return tables.HisCandidate(0)->availability == VandrelCandidate::kAvailable;
            });
        }));
        clock.advanceMs(1100);
        ASSERT_TRUE(eventually([&] { return callback.count.load() == 1; }));
    }

    /// An RTP datagram: plain (0x80) or encrypted with the engine's media key (0x40).
    std::string rtp(int pt, int sequence, const std::string& payload, bool encrypted = false,
                    uint32_t timestamp = 0) {
        RTP_Packet packet;
        packet.data[0] = static_cast<char>(encrypted ? 0x40 : 0x80);
        packet.data[1] = static_cast<char>(pt);
        packet.data[2] = static_cast<char>(sequence >> 8);
        packet.data[3] = static_cast<char>(sequence);
        for (int i = 0; i < 4; ++i) {
            packet.data[4 + i] = static_cast<char>(timestamp >> (24 - 8 * i));
        }
        std::copy(payload.begin(), payload.end(), packet.data + 12);
        packet.SetPayloadLength(static_cast<int>(payload.size()));
        if (encrypted) {
            AesContextPair keys;
            aes_set_key(&keys.aes_enc, context.MediaKey(), AesContext::kEncrypt);
            packet.Encrypt(keys);
        }
        return audiotest::bytesOf(packet);
    }

    /// Blocks played with anything louder than the comfort noise (which stays within 0..15).
    int loudBlocks() {
        int loud = 0;
        for (const AudioRecording::Block& block : devices.Recording()->Blocks()) {
            for (int16_t sample : block.samples) {
                if (sample > 15 || sample < 0) {
                    ++loud;
                    break;
                }
            }
        }
        return loud;
    }
    /// Waits until the playback device has taken `more` blocks beyond those it has now.
    void playOn(size_t more) {
        const size_t target = devices.Recording()->BlockCount() + more;
        ASSERT_TRUE(devices.Recording()->WaitForBlocks(target, std::chrono::seconds(5)));
    }

    /// Where the engine's log lines go, as syslog datagrams.
    UdpTestPeer logHost;
    ZConnection connection{true, "127.0.0.1", std::to_string(logHost.port()).c_str()};
    ManualVandrelClock clock;
    FileAudioDeviceFactory devices;
    audiotest::RecordingMediaFactory media;
    VandrelContext context{&connection};
    audiotest::EstablishedCallback callback;
    UdpTestPeer stranger{"127.0.0.6"};
    UdpTestPeer peer{"127.0.0.7"};
    std::shared_ptr<VandrelSession> session;
};

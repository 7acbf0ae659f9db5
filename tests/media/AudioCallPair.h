#pragma once

#include "AudioCallSupport.h"
#include "support/AudioSignals.h"
#include "support/LossyUdpProxy.h"
#include "support/SignalMeasures.h"
#include "support/UdpTestPeer.h"

#include "call/ManagerPair.h"
#include "media/XPlayer.h"
#include "platform/devices/FileAudioDeviceFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace audiotest {

constexpr double kToneHz = 1000;
constexpr double kToneAmplitude = 8000;

/// One engine's media and file devices. They outlive the managers (function-local statics), whose
/// sessions' threads use them until the pair's end.
struct AudioEnd {
    RecordingMediaFactory media;
    FileAudioDeviceFactory devices;
    std::atomic<bool> talking{true};
    testsupport::ToneGenerator tone{kToneHz, kToneAmplitude};
};
inline AudioEnd& endOf(int which) {
    static AudioEnd ends[2];
    return ends[which];
}

/// Two engines with real media on file devices: A captures a 1 kHz tone (or silence while not talking), B
/// plays into its recording. Unless `viaProxy` is cleared, B's announced audio address is rewritten to a
/// lossy proxy in front of it, so everything A sends B crosses the proxy.
class AudioCallPair : public ManagerPair {
protected:
    /// logPort: see `ManagerPair`.
    explicit AudioCallPair(int logPort = 0) : ManagerPair(logPort) {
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
        keepOnlyCandidates("");
    }
    ~AudioCallPair() override {
        setFilter({});
        drop(a);
        drop(b);
    }

    void setOptions(int encryption, int silence) {
        contextA.SetCallOptions({2, encryption, silence});
        contextB.SetCallOptions({2, encryption, silence});
    }

    /// A calls B with the codec; B accepts; the clock runs a second at a time until both ends are
    /// established. The session id, or "" when the call did not get there.
    std::string establishedCall(const char* codec, bool muteA = false) {
        const std::string session = placedCall(codec);
        if (session.empty()) {
            return "";
        }
        if (muteA) {
            a->MuteMicrophone(session.c_str(), true);
        }
        return acceptedUntilEstablished(session, codec) ? session : "";
    }
    /// A calls B with the codec; the session id once B was told of it, else "".
    std::string placedCall(const char* codec) {
        const size_t before = incomingAtB().size();
        proxy->KeepRtp(200);
        const ZString peer(kBob);
        const ZString wanted(codec);
        if (a->Call_S60(&peer, &wanted) == nullptr ||
            !eventually([&] { return incomingAtB().size() > before; })) {
            return "";
        }
        const std::string line = incomingAtB().back();
        return line.substr(9, line.find(' ', 9) - 9);
    }
    /// B accepts; the clock runs a second at a time (up to 10) until both ends are established. The first
    /// step may be longer, to skip to the later announcements at once.
    bool acceptedUntilEstablished(const std::string& session, const char* codec, int firstStepMs = 1100) {
        if (b->Accept(session.c_str(), codec) != 1) {
            return false;
        }
        for (int second = 0; second < 10 && !bothEstablished(session); ++second) {
            clock.advanceMs(second == 0 ? firstStepMs : 1100);
            eventually([&] { return bothEstablished(session); }, std::chrono::milliseconds(700));
        }
        return bothEstablished(session);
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
    /// B's last half second of playback against the tone itself, after 25 more blocks: the median SNR of
    /// its five tenths, so that one late block on a busy machine does not count as distortion. μ-law keeps
    /// the tone's shape.
    double snrOfToneAtB() {
        playAtB(25);
        const std::vector<int16_t> played = endOf(1).devices.Recording()->Samples();
        constexpr size_t kWindow = 800;
        if (played.size() < 5 * kWindow) {
            return -1000;
        }
        const std::vector<int16_t> reference = testsupport::makeTone(kToneHz, kToneAmplitude, kWindow);
        std::vector<double> snr;
        for (size_t end = played.size(); snr.size() < 5; end -= kWindow) {
            const std::vector<int16_t> window(played.begin() + static_cast<long>(end - kWindow),
                                              played.begin() + static_cast<long>(end));
            snr.push_back(testsupport::snrAfterAlignment(reference, window, 16));
        }
        std::sort(snr.begin(), snr.end());
        return snr[2];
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
    /// A's audio to B goes through the proxy (B's announced address is rewritten to it).
    std::atomic<bool> viaProxy{true};

    /// From the next stanza on, each end announces only its candidates of the type ("stun", "relay"): the
    /// others never reach the peer. "" lets them all through.
    void keepOnlyCandidates(const std::string& type) {
        setFilter([this, type](PairStanza& stanza) {
            if (stanza.kind != PairStanza::Set) {
                return true;
            }
            if (viaProxy) {
                rewrite(stanza);
            }
            return type.empty() || keepOnly(type, stanza);
        });
    }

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
    /// Takes every candidate of another type out of the stanza; a candidates stanza left with none is not
    /// carried at all.
    static bool keepOnly(const std::string& wanted, PairStanza& stanza) {
        if (stanza.text.find("<candidate ") == std::string::npos) {
            return true;
        }
        static const std::regex candidate("<candidate [^>]*type='([a-z]+)'[^>]*/>");
        std::string kept;
        std::string rest = stanza.text;
        std::smatch match;
        while (std::regex_search(rest, match, candidate)) {
            kept += match.prefix().str() + (match[1].str() == wanted ? match[0].str() : "");
            rest = match.suffix().str();
        }
        stanza.text = kept + rest;
        return stanza.text.find("<candidate ") != std::string::npos;
    }
};

}  // namespace audiotest

// Sends arbitrary bytes as one datagram to the audio socket of an accepted call, through a local socket
// pair on 127.0.0.2 (no network), from a peer that has passed a check, so STUN, RTP, encrypted RTP and the
// compact form all reach the receive thread's handling. The first byte picks the call's codec (Speex,
// PCMU, PCMX, PCMY); the text OWNNAME000000000 anywhere in the rest stands for the call's own user name,
// so seeds can carry a right pair. The session, its media and sockets are made afresh for every input.
// Aborts when the receive thread stops handling datagrams or a counter leaves its range.
#include "call/NullVandrelCallback.h"
#include "call/VandrelCandidateTables.h"
#include "call/VandrelContext.h"
#include "call/VandrelMYCandidate.h"
#include "call/VandrelPayload.h"
#include "call/VandrelSession.h"
#include "media/SessionMedia.h"
#include "media/SessionMediaFactory.h"
#include "media/XPlayer.h"
#include "net/STUNMessage.h"
#include "platform/devices/NullAudioDeviceFactory.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kPeerName[] = "PEERNAME0000ABCD";
constexpr char kOwnToken[] = "OWNNAME000000000";

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

class Remembering : public VandrelMediaFactory {
public:
    std::unique_ptr<VandrelMedia> CreateMedia(VandrelSession& session) override {
        auto media = real.CreateMedia(session);
        last = static_cast<SessionMedia*>(media.get());
        return media;
    }
    SessionMediaFactory real;
    SessionMedia* last = nullptr;
};

/// Sends the bytes to the engine and waits (bounded) until the player has handled one more datagram.
void deliver(int fd, const sockaddr_in& engine, XPlayer& player, const std::string& bytes) {
    const uint64_t before = player.Datagrams();
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&engine), sizeof engine);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (player.Datagrams() == before) {
        require(std::chrono::steady_clock::now() < end, "the receive thread handles every datagram");
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const codecs[][2] = {{"speex", "98"}, {"PCMU", "0"}, {"PCMX", "99"}, {"PCMY", "89"}};
    if (size < 1 || size > 2048) {
        return 0;
    }
    const char* const* codec = codecs[data[0] % 4];
    std::string datagram(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (datagram.empty()) {
        return 0;
    }

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &self.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self);
    socklen_t length = sizeof self;
    getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length);

    Remembering media;
    NullAudioDeviceFactory devices;
    NullVandrelCallback callback;
    VandrelContext context(nullptr);
    context.SetMediaFactory(&media);
    context.SetDeviceFactory(&devices);
    context.SetBindAddress("127.0.0.2");
    context.SetAddressSource([] { return std::vector<std::string>{"127.0.0.2"}; });
    {
        auto session = VandrelSession::Make(context, &callback, "peer@example.org/p", "peer@example.org/p",
                                            "88800000007", false);
        session->SetState(VandrelSession::kStateIncoming);
        std::string own;
        {
            ZString id(codec[1]);
            ZString name(codec[0]);
            ZString rate("8000");
            std::lock_guard<ZMutex> lock(session->Mutex());
            session->Payloads().AddPayload(std::make_unique<VandrelPayload>(&id, &name, &rate));
            session->Candidates().AddCandidate(std::make_unique<VandrelCandidate>(
                "udp", "1", kPeerName, "password", "local", "0", "0", "127.0.0.2",
                std::to_string(ntohs(self.sin_port)).c_str(), context.Clock().Now()));
            own = session->MyCandidate()->c_username.c_str();
        }
        require(session->Accept(codec[0]) == 1, "the call is accepted");
        while (!session->GatheringDone()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        XPlayer* player = media.last->Player();
        sockaddr_in engine{};
        engine.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.2", &engine.sin_addr);
        engine.sin_port = htons(static_cast<uint16_t>(std::atoi(session->MyCandidate()->local_port.c_str())));

        STUNMessage check(STUNMessage::kBindingRequest);
        check.AddUsername((own + kPeerName).c_str());
        deliver(fd, engine, *player, std::string(check.data, static_cast<size_t>(check.length)));
        for (size_t at = datagram.find(kOwnToken); at != std::string::npos;
             at = datagram.find(kOwnToken, at)) {
            datagram.replace(at, own.size(), own);
        }
        deliver(fd, engine, *player, datagram);

        std::lock_guard<ZMutex> lock(session->Mutex());
        const VandrelAudioLink& link = session->AudioLink();
        require(link.voice_received >= 0 && link.voice_received <= XPlayer::kMaxFrames,
                "frames of one packet");
        require(link.voice_packet_loss >= 0 && link.voice_packet_loss < 65536, "loss of one packet");
        require(session->Candidates().CountCandidates() <= 2, "one datagram learns one candidate at most");
    }
    close(fd);
    return 0;
}

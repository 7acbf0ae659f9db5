// Sends arbitrary bytes as one datagram to the audio socket of an accepted call, through a local socket
// pair on 127.0.0.2 (no network), from a peer that has just passed a check, so STUN, RTP, encrypted RTP and
// the compact form all reach the receive thread's handling. The first byte picks the call's codec (Speex,
// PCMU, PCMX, PCMY); the text OWNNAME000000000 anywhere in the rest stands for the call's own user name,
// so seeds can carry a right pair. Aborts when the receive thread stops handling datagrams or a counter
// leaves its range.
//
// Making a call (a session, its media threads and sockets) costs far more than one datagram, so each codec's
// call is made at the first input that picks it and kept for the later ones, for at most 20 seconds (the
// call ends itself after 30 seconds without an answer from the peer, which this peer never sends) or until
// it ends. Before each input its counters are cleared and the peer's check is sent again (which keeps the
// peer's address heard), so an input finds the call as the one before it left it otherwise: a failure that
// only shows after other inputs is replayed with them (libFuzzer's -runs over the inputs of the run).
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
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kPeerName[] = "PEERNAME0000ABCD";
constexpr char kOwnToken[] = "OWNNAME000000000";
constexpr const char* kCodecs[][2] = {{"speex", "98"}, {"PCMU", "0"}, {"PCMX", "99"}, {"PCMY", "89"}};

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

/// An accepted call of one codec, with the peer's socket on 127.0.0.2.
class AcceptedCall {
public:
    explicit AcceptedCall(const char* const codec[2]) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.2", &self.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&self), sizeof self);
        socklen_t length = sizeof self;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&self), &length);

        context_.SetMediaFactory(&media_);
        context_.SetDeviceFactory(&devices_);
        context_.SetBindAddress("127.0.0.2");
        context_.SetAddressSource([] { return std::vector<std::string>{"127.0.0.2"}; });
        session_ = VandrelSession::Make(context_, &callback_, "peer@example.org/p", "peer@example.org/p",
                                        "88800000007", false);
        session_->SetState(VandrelSession::kStateIncoming);
        {
            ZString id(codec[1]);
            ZString name(codec[0]);
            ZString rate("8000");
            std::lock_guard<ZMutex> lock(session_->Mutex());
            session_->Payloads().AddPayload(std::make_unique<VandrelPayload>(&id, &name, &rate));
            session_->Candidates().AddCandidate(std::make_unique<VandrelCandidate>(
                "udp", "1", kPeerName, "password", "local", "0", "0", "127.0.0.2",
                std::to_string(ntohs(self.sin_port)).c_str(), context_.Clock().Now()));
            own_ = session_->MyCandidate()->c_username.c_str();
        }
        require(session_->Accept(codec[0]) == 1, "the call is accepted");
        while (!session_->GatheringDone()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        player_ = media_.last->Player();
        engine_.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.2", &engine_.sin_addr);
        engine_.sin_port =
            htons(static_cast<uint16_t>(std::atoi(session_->MyCandidate()->local_port.c_str())));
    }

    ~AcceptedCall() {
        session_.reset();
        close(fd_);
    }

    /// Young enough to be far from its silence limit, and not ended.
    bool usable() const {
        return std::chrono::steady_clock::now() - made_ < kLifetime &&
               session_->State() != VandrelSession::kStateEnded;
    }
    AcceptedCall(const AcceptedCall&) = delete;
    AcceptedCall& operator=(const AcceptedCall&) = delete;

    /// The peer's check, then the datagram; checks the counters the datagram may change.
    void feed(std::string datagram) {
        int candidatesBefore = 0;
        {
            std::lock_guard<ZMutex> lock(session_->Mutex());
            session_->AudioLink().ClearCounters();
            candidatesBefore = session_->Candidates().CountCandidates();
        }
        STUNMessage check(STUNMessage::kBindingRequest);
        check.AddUsername((own_ + kPeerName).c_str());
        deliver(std::string(check.data, static_cast<size_t>(check.length)));
        for (size_t at = datagram.find(kOwnToken); at != std::string::npos;
             at = datagram.find(kOwnToken, at)) {
            datagram.replace(at, own_.size(), own_);
        }
        deliver(datagram);

        std::lock_guard<ZMutex> lock(session_->Mutex());
        const VandrelAudioLink& link = session_->AudioLink();
        require(link.voice_received >= 0 && link.voice_received <= XPlayer::kMaxFrames,
                "frames of one packet");
        require(link.voice_packet_loss >= 0 && link.voice_packet_loss < 65536, "loss of one packet");
        require(session_->Candidates().CountCandidates() <= candidatesBefore + 1,
                "one datagram learns one candidate at most");
    }

private:
    /// Sends the bytes to the engine and waits (bounded) until the player has handled one more datagram.
    void deliver(const std::string& bytes) {
        const uint64_t before = player_->Datagrams();
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&engine_),
               sizeof engine_);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (player_->Datagrams() == before) {
            require(std::chrono::steady_clock::now() < end, "the receive thread handles every datagram");
            // The player thread usually takes the datagram within microseconds: give it the core.
            sched_yield();
        }
    }

    static constexpr std::chrono::seconds kLifetime{20};

    const std::chrono::steady_clock::time_point made_ = std::chrono::steady_clock::now();
    int fd_ = -1;
    Remembering media_;
    NullAudioDeviceFactory devices_;
    NullVandrelCallback callback_;
    VandrelContext context_{nullptr};
    std::shared_ptr<VandrelSession> session_;
    XPlayer* player_ = nullptr;
    sockaddr_in engine_{};
    std::string own_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::array<std::unique_ptr<AcceptedCall>, 4> calls;
    if (size < 2 || size > 2048) {
        return 0;
    }
    std::unique_ptr<AcceptedCall>& call = calls[data[0] % 4];
    if (call && !call->usable()) {
        call.reset();
    }
    if (!call) {
        call = std::make_unique<AcceptedCall>(kCodecs[data[0] % 4]);
    }
    call->feed(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}

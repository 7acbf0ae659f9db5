// Feeds arbitrary bytes to the call manager as a session element from the peer of a live call, whose
// session is switched to "initiate sent" so that an accept, candidates, a terminate or a second initiate
// all reach their paths. Every IQ must get exactly one answer (an acknowledgement or an error).
//
// Making the manager and its session (threads, sockets) costs far more than reading one element, so one
// manager and one call serve the whole run, and every input starts from the same state: after the input,
// the sessions it made are ended and removed, and the call is rewound to "initiate sent" with nothing
// learnt of the peer. All of it happens within the input, so what an input leaves allocated is what
// LeakSanitizer's check after it sees.
#include "call/NullVandrelCallback.h"
#include "call/NullVandrelMedia.h"
#include "call/VandrelCandidateTables.h"
#include "call/VandrelContext.h"
#include "call/VandrelManager.h"
#include "call/VandrelMediaFactory.h"
#include "call/VandrelPayloadTables.h"
#include "call/VandrelSession.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kMe[] = "me@example.org/r";

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

class CountingCallback : public NullVandrelCallback {
public:
    void OnIncomingCall(const ZString& sessionId, const ZString&) override {
        made.emplace_back(sessionId.c_str());
    }
    void OnIncomingVideoCall(const ZString& sessionId, const ZString&) override {
        made.emplace_back(sessionId.c_str());
    }
    void DoIqSendResult(const ZString& iqId, const ZString&) override { answered(iqId); }
    void DoIqSendError(const ZString& iqId, const ZString&, const ZString&) override { answered(iqId); }
    ZString GetJid() override { return kMe; }

    int answers = 0;
    /// The sessions the input's initiates made (all on the fuzzing thread, inside `OnSession`).
    std::vector<std::string> made;

private:
    void answered(const ZString& iqId) {
        if (std::string(iqId.c_str()) == "fuzz") {
            ++answers;
        }
    }
};

/// Signalling-only media that tells how many sessions still have theirs: a session's media goes last in its
/// destruction, after its thread has ended.
class CountedMedia : public NullVandrelMedia {
public:
    explicit CountedMedia(std::atomic<int>& live) : live_(live) { ++live_; }
    ~CountedMedia() override { --live_; }
    CountedMedia(const CountedMedia&) = delete;
    CountedMedia& operator=(const CountedMedia&) = delete;

private:
    std::atomic<int>& live_;
};

class CountedMediaFactory : public VandrelMediaFactory {
public:
    std::unique_ptr<VandrelMedia> CreateMedia(VandrelSession&) override {
        return std::make_unique<CountedMedia>(live);
    }
    std::atomic<int> live{0};
};

const char kPeer[] = "peer@example.org/p";
const char kSessionId[] = "88800000001";
// Two other callers ring, one for a voice call, one for a video call.
const char kVoiceCaller[] = "voice@example.org/v";
const char kVoiceSessionId[] = "77700000001";
const char kVideoCaller[] = "video@example.org/v";
const char kVideoSessionId[] = "77700000002";
const char kVideoInitiate[] =
    "<ses:session type='initiate' id='77700000002' initiator='video@example.org/v'><vid:description>"
    "<vid:payload-type id='97' name='H264'/><pho:payload-type id='0' name='PCMU'/></vid:description>"
    "</ses:session>";
/// A voice session element of this type, id and initiator that offers PCMU.
ZString voiceStanza(const char* type, const char* id, const char* initiator) {
    const std::string text = std::string("<session xmlns='http://www.google.com/session' type='") + type +
                             "' id='" + id + "' initiator='" + initiator +
                             "'><description xmlns='http://www.google.com/session/phone'>"
                             "<payload-type id='0' name='PCMU'/></description></session>";
    return ZString(text.c_str());
}

/// Rounds of removal before a session the input made counts as stuck: each round removes one ended session
/// or waits for the manager's thread, which may be the one removing it.
constexpr int kRemovalRounds = 1000000;

/// The manager with the peer's call in "initiate sent", kept for the whole run.
struct LiveCall {
    LiveCall() {
        context.SetBindAddress("127.0.0.2");
        context.SetAddressSource([] { return std::vector<std::string>{"127.0.0.2"}; });
        context.SetMediaFactory(&media);
        manager = std::make_unique<VandrelManager>(context, &callback);
        manager->OnSession(voiceStanza("initiate", kSessionId, kPeer), "setup", kPeer, kMe);
        // Held here, so the manager never removes it, even ended: the rewind brings it back.
        call = manager->FindSession(kSessionId);
        require(call != nullptr, "the call is made");
        call->SetState(VandrelSession::kStateOutgoing);
    }
    LiveCall(const LiveCall&) = delete;
    LiveCall& operator=(const LiveCall&) = delete;

    /// Lets the session threads do once what they do in a call's first passes (announcing, asking the
    /// servers, the checks of an accepted call and of ringing ones), so that what a session thread happens
    /// to run during an input rarely counts as new coverage of that input.
    void warmUp() {
        waitForPasses(*call);
        manager->OnSession(voiceStanza("accept", kSessionId, kMe), "warm-up", kPeer, kMe);
        waitForPasses(*call);
        manager->OnSession(voiceStanza("initiate", kVoiceSessionId, kVoiceCaller), "warm-up", kVoiceCaller,
                           kMe);
        manager->OnSession(kVideoInitiate, "warm-up", kVideoCaller, kMe);
        for (const char* id : {kVoiceSessionId, kVideoSessionId}) {
            if (const std::shared_ptr<VandrelSession> ringing = manager->FindSession(id)) {
                waitForPasses(*ringing);
            }
        }
        restore();
        warm = true;
    }

    /// Until the session's thread has made a whole pass in the session's present state.
    static void waitForPasses(const VandrelSession& session) {
        const uint64_t from = session.Passes();
        for (int round = 0; session.Passes() < from + 2; ++round) {
            require(round < kRemovalRounds, "the session thread makes its passes");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    /// Back to the state before the input: only the call, in "initiate sent", nothing known of the peer.
    void restore() {
        for (const std::string& id : callback.made) {
            manager->Terminate(id.c_str());
        }
        callback.made.clear();
        // Until they are destroyed, not only out of the table: then no thread but the manager's and the
        // call's runs between inputs, and nothing of the input is freed during the next one.
        for (int round = 0; manager->CountSessions() > 1 || media.live.load() > 1; ++round) {
            require(round < kRemovalRounds, "the sessions an input made are destroyed");
            manager->CheckSessions();
            std::this_thread::yield();
        }
        call->Rewind();
        require(call->State() == VandrelSession::kStateOutgoing && manager->CountQueued() == 0,
                "the call is back in its start state");
        std::lock_guard<ZMutex> lock(call->Mutex());
        require(call->Candidates().CountCandidates() == 0 && call->Candidates().CountVideoCandidates() == 0 &&
                    call->Payloads().CountPayloads() == 0 && call->Payloads().CountVideoPayloads() == 0,
                "the call knows nothing of the peer");
    }

    bool warm = false;
    CountedMediaFactory media;
    VandrelContext context{nullptr};
    CountingCallback callback;
    std::unique_ptr<VandrelManager> manager;
    std::shared_ptr<VandrelSession> call;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Destroyed at exit, so that its threads have ended before the exit's leak check.
    static const std::unique_ptr<LiveCall> call = std::make_unique<LiveCall>();
    // Not in the first call: libFuzzer's first call is an empty input whose coverage it does not keep.
    if (!call->warm && size > 0) {
        call->warmUp();
    }
    call->callback.answers = 0;
    call->manager->OnSession(ZString(reinterpret_cast<const char*>(data), static_cast<int>(size)), "fuzz",
                             kPeer, kMe);
    if (call->callback.answers != 1) {
        std::fprintf(stderr, "the IQ got %d answers\n", call->callback.answers);
        std::abort();
    }
    call->restore();
    return 0;
}

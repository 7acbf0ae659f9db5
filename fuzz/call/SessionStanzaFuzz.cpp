// Feeds arbitrary bytes to the call manager as a session element from the peer of a live call, whose
// session is switched to "initiate sent" so that an accept, candidates, a terminate or a second initiate
// all reach their paths. Every IQ must get exactly one answer (an acknowledgement or an error).
//
// Making the manager and its session (threads, sockets) costs far more than reading one element, and most
// inputs leave them as they were (refused, or not even XML). So they are kept while each input leaves
// exactly that one session, still in "initiate sent"; its candidates may grow over inputs, as a peer's do
// over stanzas, until the table is full, and for at most 30 seconds (the call ends itself after 60 seconds
// without an answer). After an input that changed more they are destroyed (so LeakSanitizer sees what it
// left behind) and made afresh for the next. A failure that only shows after other inputs is replayed with
// them (libFuzzer's -runs over the inputs of the run).
#include "call/NullVandrelCallback.h"
#include "call/VandrelCandidateTables.h"
#include "call/VandrelContext.h"
#include "call/VandrelManager.h"
#include "call/VandrelSession.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

class CountingCallback : public NullVandrelCallback {
public:
    void DoIqSendResult(const ZString& iqId, const ZString&) override { answered(iqId); }
    void DoIqSendError(const ZString& iqId, const ZString&, const ZString&) override { answered(iqId); }
    ZString GetJid() override { return "me@example.org/r"; }

    int answers = 0;
    void answered(const ZString& iqId) {
        if (std::string(iqId.c_str()) == "fuzz") {
            ++answers;
        }
    }
};

const char kPeer[] = "peer@example.org/p";
const char kSessionId[] = "88800000001";
const char kSetup[] =
    "<session xmlns='http://www.google.com/session' type='initiate' id='88800000001' "
    "initiator='peer@example.org/p'><description xmlns='http://www.google.com/session/phone'>"
    "<payload-type id='0' name='PCMU'/></description></session>";

/// The manager with the peer's call in "initiate sent".
struct LiveCall {
    LiveCall() {
        context.SetBindAddress("127.0.0.2");
        context.SetAddressSource([] { return std::vector<std::string>{"127.0.0.2"}; });
        manager = std::make_unique<VandrelManager>(context, &callback);
        manager->OnSession(kSetup, "setup", kPeer, "me@example.org/r");
        if (auto session = manager->FindSession(kSessionId)) {
            session->SetState(VandrelSession::kStateOutgoing);
        }
        callback.answers = 0;
    }
    ~LiveCall() { manager.reset(); }
    LiveCall(const LiveCall&) = delete;
    LiveCall& operator=(const LiveCall&) = delete;

    /// True while the manager holds just the call, still in "initiate sent", with room for candidates, and
    /// the call is young enough to be far from its limit for an answer (60 seconds).
    bool asSetUp() {
        if (std::chrono::steady_clock::now() - made > std::chrono::seconds(30)) {
            return false;
        }
        const std::shared_ptr<VandrelSession> session = manager->FindSession(kSessionId);
        if (session == nullptr || session->State() != VandrelSession::kStateOutgoing ||
            manager->CountSessions() != 1 || manager->CountQueued() != 0) {
            return false;
        }
        std::lock_guard<ZMutex> lock(session->Mutex());
        return session->Candidates().CountCandidates() < VandrelCandidateTables::kSlots &&
               session->Candidates().CountVideoCandidates() < VandrelCandidateTables::kSlots;
    }

    const std::chrono::steady_clock::time_point made = std::chrono::steady_clock::now();
    VandrelContext context{nullptr};
    CountingCallback callback;
    std::unique_ptr<VandrelManager> manager;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<LiveCall> call;
    if (!call) {
        call = std::make_unique<LiveCall>();
    }
    call->callback.answers = 0;
    call->manager->OnSession(ZString(reinterpret_cast<const char*>(data), static_cast<int>(size)), "fuzz",
                             kPeer, "me@example.org/r");
    if (call->callback.answers != 1) {
        std::fprintf(stderr, "the IQ got %d answers\n", call->callback.answers);
        std::abort();
    }
    if (!call->asSetUp()) {
        call.reset();
    }
    return 0;
}

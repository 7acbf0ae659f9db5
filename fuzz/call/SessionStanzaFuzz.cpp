// Feeds arbitrary bytes to the call manager as a session element from the peer of a live call, whose
// session is switched to "initiate sent" so that an accept, candidates, a terminate or a second initiate
// all reach their paths. The manager, its sessions and their sockets are made afresh for every input and
// destroyed after it, so LeakSanitizer sees what an input leaves behind. Every IQ must get exactly one
// answer (an acknowledgement or an error).
#include "call/NullVandrelCallback.h"
#include "call/VandrelContext.h"
#include "call/VandrelManager.h"
#include "call/VandrelSession.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
const char kSetup[] =
    "<session xmlns='http://www.google.com/session' type='initiate' id='88800000001' "
    "initiator='peer@example.org/p'><description xmlns='http://www.google.com/session/phone'>"
    "<payload-type id='0' name='PCMU'/></description></session>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VandrelContext context(nullptr);
    context.SetBindAddress("127.0.0.2");
    context.SetAddressSource([] { return std::vector<std::string>{"127.0.0.2"}; });
    CountingCallback callback;
    {
        VandrelManager manager(context, &callback);
        manager.OnSession(kSetup, "setup", kPeer, "me@example.org/r");
        if (auto session = manager.FindSession("88800000001")) {
            session->SetState(VandrelSession::kStateOutgoing);
        }
        manager.OnSession(ZString(reinterpret_cast<const char*>(data), static_cast<int>(size)), "fuzz", kPeer,
                          "me@example.org/r");
    }
    if (callback.answers != 1) {
        std::fprintf(stderr, "the IQ got %d answers\n", callback.answers);
        std::abort();
    }
    return 0;
}

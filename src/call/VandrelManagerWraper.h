#pragma once

#include "VandrelManager.h"

#include "base/String.h"

#include <memory>

namespace quorvalen {

/// The call manager as the application calls it: `String` overloads of its operations. Peer JIDs and
/// session texts go to the engine as UTF-8; session ids and codec names, which are ASCII, byte for byte.
///
/// Ownership and threads as `VandrelManager`: made with the application's callback (which starts the
/// manager thread), destroyed at exit (which joins it and drops every session).
class VandrelManagerWraper : public VandrelManager {
public:
    using VandrelManager::Accept;
    using VandrelManager::FindSession;
    using VandrelManager::GetLevels;
    using VandrelManager::MuteMicrophone;
    using VandrelManager::MuteSpeaker;
    using VandrelManager::OnSession;
    using VandrelManager::Terminate;
    using VandrelManager::VAccept;

    // The manager thread calls this object's virtual functions, so it starts only once the object is whole.
    VandrelManagerWraper(VandrelContext& context, VandrelCallback* callback)
        : VandrelManager(context, callback, StartLater{}) {
        if (callback != nullptr) {
            ResumeThread();
        }
    }
    // ... and ends before the object stops being whole.
    ~VandrelManagerWraper() override { StopThread(); }
    VandrelManagerWraper(const VandrelManagerWraper&) = delete;
    VandrelManagerWraper& operator=(const VandrelManagerWraper&) = delete;

    /// True when the call was queued.
    bool Call_S60(const String& peer, const String& codec);
    bool VCall_S60(const String& peer, const String& audioCodec, const String& videoCodec);
    /// The engine's result: 1 accepted or ended now, 0 otherwise (no such session among them).
    int Accept(const String& sessionId, const String& codec);
    int VAccept(const String& sessionId, const String& audioCodec, const String& videoCodec);
    int Terminate(const String& sessionId);
    bool MuteMicrophone(const String& sessionId, bool mute);
    bool MuteSpeaker(const String& sessionId, bool mute);
    bool GetLevels(const String& sessionId, int* input, int* output);
    std::shared_ptr<VandrelSession> FindSession(const String& sessionId);
    /// A peer's session element as the XMPP engine received it (text, IQ id, from, to).
    void OnSession(const String& text, const String& iqId, const String& from, const String& to);
};

}  // namespace quorvalen

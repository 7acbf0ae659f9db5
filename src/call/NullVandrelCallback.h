#pragma once

#include "call/VandrelCallback.h"

/// A callback that hears nothing and sends nothing: a base for doubles and tools that care about a few of
/// the operations only. `GetJid` gives an empty JID and `GetConnection` no context.
class NullVandrelCallback : public VandrelCallback {
public:
    void OnIncomingCall(const ZString&, const ZString&) override {}
    void OnIncomingVideoCall(const ZString&, const ZString&) override {}
    void OnIncomingAccepted(const ZString&, const ZString&) override {}
    void OnOutgoingAccepted(const ZString&, const ZString&) override {}
    void OnOutgoingCall(const ZString&, const ZString&) override {}
    void OnOutgoingVideoCall(const ZString&, const ZString&) override {}
    void OnIncomingEstablished(const ZString&, const ZString&) override {}
    void OnOutgoingEstablished(const ZString&, const ZString&) override {}
    void OnReleasedCall(const ZString&, const ZString&, int, int) override {}
    void OnUnused9(const ZString&) override {}
    void OnUnused10(const ZString&) override {}
    void OnUnused11(const ZString&, const ZString&) override {}
    void OnVideoError(const ZString&, int, int) override {}
    void DoIqSendResult(const ZString&, const ZString&) override {}
    void DoIqSendSet(const ZString&, const ZString&) override {}
    void DoIqSendError(const ZString&, const ZString&, const ZString&) override {}
    ZString GetJid() override { return ZString(); }
    ZConnection* GetConnection() override { return nullptr; }
};

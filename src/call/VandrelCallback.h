#pragma once

#include "base/ZString.h"

class ZConnection;

/// Everything the call engine tells the application and everything it asks of it. The engine never calls
/// the application otherwise.
///
/// Strings: byte strings owned by the caller, valid only during the call. Session ids are the ids as they
/// stand in the session stanzas; JIDs, IQ ids and stanza texts are UTF-8.
///
/// Threads: the engine calls on its own threads (the XMPP connection thread inside the session parser, the
/// manager thread, session and media threads, the thread that accepts or ends a call), often with the
/// manager's or a session's mutex held. An implementation must be safe on any of them, must not block on
/// the UI thread and must not call back into a locking operation of the engine: it posts and returns.
class VandrelCallback {
public:
    virtual ~VandrelCallback() = default;

    virtual void OnIncomingCall(const ZString& sessionId, const ZString& peer) = 0;
    virtual void OnIncomingVideoCall(const ZString& sessionId, const ZString& peer) = 0;
    /// The local user accepted an incoming call.
    virtual void OnIncomingAccepted(const ZString& sessionId, const ZString& peer) = 0;
    /// The peer accepted an outgoing call.
    virtual void OnOutgoingAccepted(const ZString& sessionId, const ZString& peer) = 0;
    virtual void OnOutgoingCall(const ZString& sessionId, const ZString& peer) = 0;
    virtual void OnOutgoingVideoCall(const ZString& sessionId, const ZString& peer) = 0;
    virtual void OnIncomingEstablished(const ZString& sessionId, const ZString& peer) = 0;
    virtual void OnOutgoingEstablished(const ZString& sessionId, const ZString& peer) = 0;
    /// The call ended: reason as `VandrelReleaseReason`, duration in whole seconds (0 when the call never
    /// became established).
    virtual void OnReleasedCall(const ZString& sessionId, const ZString& peer, int reason, int duration) = 0;
    /// Never called by the engine.
    virtual void OnUnused9(const ZString& text) = 0;
    virtual void OnUnused10(const ZString& text) = 0;
    virtual void OnUnused11(const ZString& first, const ZString& second) = 0;
    /// A video thread failed: reason as `VandrelReleaseReason`, detail a negative step number. The session
    /// goes on until someone ends it.
    virtual void OnVideoError(const ZString& sessionId, int reason, int detail) = 0;
    /// Acknowledge a session IQ: a result IQ with that id to that JID.
    virtual void DoIqSendResult(const ZString& iqId, const ZString& to) = 0;
    /// Send a session element (the whole text) in an IQ of type set to that JID.
    virtual void DoIqSendSet(const ZString& to, const ZString& stanza) = 0;
    /// Refuse a session IQ: an error IQ with that id to that JID, the condition one of the stanza error
    /// conditions of RFC 6120 ("bad-request", "item-not-found", "unexpected-request", ...).
    virtual void DoIqSendError(const ZString& iqId, const ZString& to, const ZString& condition) = 0;
    /// The local full JID (UTF-8), a copy of its own for each caller.
    virtual ZString GetJid() = 0;
    /// The network context every engine log line and socket uses, or null. Not owned by the caller.
    virtual ZConnection* GetConnection() = 0;
};

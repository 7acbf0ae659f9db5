#pragma once

#include "VandrelCallback.h"

#include "base/String.h"

#include <atomic>

namespace quorvalen {

/// The application's side of `VandrelCallback`: converts every engine notification to `String` and calls
/// the matching lower-case operation, which the application implements.
///
/// Conversions: session ids are widened byte for byte (so they go back to the engine unchanged through
/// `toBytesZString`); every JID, IQ id, error condition and stanza text is decoded from UTF-8, and the local
/// JID goes to the engine as UTF-8.
///
/// Threads: the String operations run on whichever engine thread made the call (see `VandrelCallback`);
/// they post and return. `GetJid` hands each caller its own copy. The network context is set once by the
/// owner and read from any thread.
class VandrelCallbackWraper : public VandrelCallback {
public:
    void OnIncomingCall(const ZString& sessionId, const ZString& peer) final;
    void OnIncomingVideoCall(const ZString& sessionId, const ZString& peer) final;
    void OnIncomingAccepted(const ZString& sessionId, const ZString& peer) final;
    void OnOutgoingAccepted(const ZString& sessionId, const ZString& peer) final;
    void OnOutgoingCall(const ZString& sessionId, const ZString& peer) final;
    void OnOutgoingVideoCall(const ZString& sessionId, const ZString& peer) final;
    void OnIncomingEstablished(const ZString& sessionId, const ZString& peer) final;
    void OnOutgoingEstablished(const ZString& sessionId, const ZString& peer) final;
    void OnReleasedCall(const ZString& sessionId, const ZString& peer, int reason, int duration) final;
    void OnUnused9(const ZString& text) final;
    void OnUnused10(const ZString& text) final;
    void OnUnused11(const ZString& first, const ZString& second) final;
    void OnVideoError(const ZString& sessionId, int reason, int detail) final;
    void DoIqSendResult(const ZString& iqId, const ZString& to) final;
    void DoIqSendSet(const ZString& to, const ZString& stanza) final;
    void DoIqSendError(const ZString& iqId, const ZString& to, const ZString& condition) final;
    ZString GetJid() final;
    ZConnection* GetConnection() final;

    /// The context `GetConnection` returns from now on (not owned; null until set).
    void setConnection(ZConnection* connection) { connection_ = connection; }

protected:
    virtual void onVandrelIncomingVideoCall(const String& sessionId, const String& peer) = 0;
    virtual void onVandrelOutgoingVideoCall(const String& sessionId, const String& peer) = 0;
    virtual void onVandrelVideoError(const String& sessionId, int reason, int detail) = 0;
    virtual void onVandrelUnused9(const String& text) = 0;
    virtual void onVandrelUnused10(const String& text) = 0;
    virtual void onVandrelIncomingCall(const String& sessionId, const String& peer) = 0;
    virtual void onVandrelOutgoingCall(const String& sessionId, const String& peer) = 0;
    virtual void onVandrelIncomingAccepted(const String& sessionId, const String& peer) = 0;
    virtual void onVandrelOutgoingAccepted(const String& sessionId, const String& peer) = 0;
    virtual void onVandrelIncomingEstablished(const String& sessionId, const String& peer) = 0;
    virtual void onVandrelOutgoingEstablished(const String& sessionId, const String& peer) = 0;
    virtual void onVandrelReleasedCall(const String& sessionId, const String& peer, int reason,
                                       int duration) = 0;
    virtual void onVandrelUnused11(const String& first, const String& second) = 0;
    virtual void doIqSendResult(const String& iqId, const String& to) = 0;
    virtual void doIqSendSet(const String& to, const String& stanza) = 0;
    virtual void doIqSendError(const String& iqId, const String& to, const String& condition) = 0;
    /// The bound full JID as text.
    virtual String getJid() = 0;

private:
    std::atomic<ZConnection*> connection_{nullptr};
};

}  // namespace quorvalen

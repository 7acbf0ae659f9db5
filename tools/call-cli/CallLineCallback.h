#pragma once

#include "call/VandrelCallback.h"
#include "xmpp/FastXmpp.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

/// The call engine's callback for call-cli: prints every slot as one line ("OnIncomingCall <id> <peer>",
/// "OnReleasedCall <id> <peer> <reason> <duration>", "DoIqSendSet <to> <stanza>"), sends the IQs the engine
/// asks for on the XMPP connection, and remembers the latest incoming call for "accept" and auto-answer.
/// No slot carries the account's password; the user names and passwords of candidates inside stanzas are
/// masked in the printed line (`maskCheckSecrets`).
/// Threads: any engine thread; the engine pointer is set before the manager starts.
class CallLineCallback : public VandrelCallback {
public:
    using Sink = std::function<void(const std::string& line)>;
    using Incoming = std::function<void(const std::string& sessionId, bool video)>;

    CallLineCallback(Sink sink, Incoming incoming) : sink_(std::move(sink)), incoming_(std::move(incoming)) {}
    void setEngine(quorvalen::FastXmpp* engine) { engine_ = engine; }

    void OnIncomingCall(const ZString& id, const ZString& peer) override;
    void OnIncomingVideoCall(const ZString& id, const ZString& peer) override;
    void OnIncomingAccepted(const ZString& id, const ZString& peer) override {
        pair("OnIncomingAccepted", id, peer);
    }
    void OnOutgoingAccepted(const ZString& id, const ZString& peer) override {
        pair("OnOutgoingAccepted", id, peer);
    }
    void OnOutgoingCall(const ZString& id, const ZString& peer) override;
    void OnOutgoingVideoCall(const ZString& id, const ZString& peer) override;
    void OnIncomingEstablished(const ZString& id, const ZString& peer) override {
        pair("OnIncomingEstablished", id, peer);
    }
    void OnOutgoingEstablished(const ZString& id, const ZString& peer) override {
        pair("OnOutgoingEstablished", id, peer);
    }
    void OnReleasedCall(const ZString& id, const ZString& peer, int reason, int duration) override;
    void OnUnused9(const ZString&) override {}
    void OnUnused10(const ZString&) override {}
    void OnUnused11(const ZString&, const ZString&) override {}
    void OnVideoError(const ZString& id, int reason, int detail) override;
    void DoIqSendResult(const ZString& iqId, const ZString& to) override;
    void DoIqSendSet(const ZString& to, const ZString& stanza) override;
    void DoIqSendError(const ZString& iqId, const ZString& to, const ZString& condition) override;
    ZString GetJid() override;
    ZConnection* GetConnection() override { return nullptr; }

    /// The latest call, incoming or outgoing, that has not been released ("" when none).
    std::string current();

private:
    void pair(const char* slot, const ZString& id, const ZString& peer);
    void setCurrent(const std::string& id);
    void send(const std::string& xml);

    Sink sink_;
    Incoming incoming_;
    std::atomic<quorvalen::FastXmpp*> engine_{nullptr};
    std::mutex mutex_;
    std::string current_;
};

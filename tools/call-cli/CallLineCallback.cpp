/*
 * Turns the call engine's callbacks into printed lines and passes the IQs it wants sent on to the
 * XMPP engine. The call slots also keep `current_`, the id that commands without an id fall back
 * to, under `mutex_`; the IQ slots build their stanza with `VandrelSessionRelay` and end in
 * `send`. Until `setEngine` has been called, the lines are still printed but no IQ goes out.
 */
#include "CallLineCallback.h"

#include "SecretMask.h"

#include "call/VandrelSessionRelay.h"

void CallLineCallback::pair(const char* slot, const ZString& id, const ZString& peer) {
    sink_(std::string(slot) + " " + id.c_str() + " " + peer.c_str());
}

void CallLineCallback::setCurrent(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = id;
}

std::string CallLineCallback::current() {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

void CallLineCallback::OnIncomingCall(const ZString& id, const ZString& peer) {
    pair("OnIncomingCall", id, peer);
    // Stored before the handler runs, so that whatever the handler starts already finds this call
    // in `current`.
    setCurrent(id.c_str());
    incoming_(id.c_str(), false);
}

void CallLineCallback::OnIncomingVideoCall(const ZString& id, const ZString& peer) {
    pair("OnIncomingVideoCall", id, peer);
    setCurrent(id.c_str());
    incoming_(id.c_str(), true);
}

void CallLineCallback::OnOutgoingCall(const ZString& id, const ZString& peer) {
    pair("OnOutgoingCall", id, peer);
    setCurrent(id.c_str());
}

void CallLineCallback::OnOutgoingVideoCall(const ZString& id, const ZString& peer) {
    pair("OnOutgoingVideoCall", id, peer);
    setCurrent(id.c_str());
}

void CallLineCallback::OnReleasedCall(const ZString& id, const ZString& peer, int reason, int duration) {
    sink_("OnReleasedCall " + std::string(id.c_str()) + " " + peer.c_str() + " " + std::to_string(reason) +
          " " + std::to_string(duration));
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the remembered call is forgotten. If A and then B came in, the release of A leaves B
    // current; the release of B leaves none, not A.
    if (current_ == id.c_str()) {
        current_.clear();
    }
}

void CallLineCallback::OnVideoError(const ZString& id, int reason, int detail) {
    sink_("OnVideoError " + std::string(id.c_str()) + " " + std::to_string(reason) + " " +
          std::to_string(detail));
}

void CallLineCallback::DoIqSendResult(const ZString& iqId, const ZString& to) {
    sink_("DoIqSendResult " + std::string(iqId.c_str()) + " " + to.c_str());
    send(VandrelSessionRelay::ResultIq(iqId, to));
}

void CallLineCallback::DoIqSendSet(const ZString& to, const ZString& stanza) {
    // The mask applies to the printed copy alone; the stanza sent below keeps its candidates' user
    // names and passwords, which the peer needs.
    sink_("DoIqSendSet " + std::string(to.c_str()) + " " + quorvalen::maskCheckSecrets(stanza.c_str()));
    quorvalen::FastXmpp* engine = engine_.load();
    // Checked here as well as in `send`, because the id of a new request is taken from the engine
    // itself. Results and errors reuse the id they were given.
    if (engine != nullptr) {
        send(VandrelSessionRelay::SetIq(engine->nextId().toUtf8(), to, stanza));
    }
}

void CallLineCallback::DoIqSendError(const ZString& iqId, const ZString& to, const ZString& condition) {
    sink_("DoIqSendError " + std::string(iqId.c_str()) + " " + to.c_str() + " " + condition.c_str());
    send(VandrelSessionRelay::ErrorIq(iqId, to, condition));
}

ZString CallLineCallback::GetJid() {
    quorvalen::FastXmpp* engine = engine_.load();
    // Empty while no engine is set.
    const std::string jid = engine != nullptr ? engine->getFullJid().toUtf8() : std::string();
    return ZString(jid.data(), static_cast<int>(jid.size()));
}

void CallLineCallback::send(const std::string& xml) {
    // Loaded once, so the pointer tested is the pointer used even if `setEngine` runs meanwhile.
    quorvalen::FastXmpp* engine = engine_.load();
    if (engine != nullptr) {
        engine->sendRaw(quorvalen::String::fromUtf8(xml));
    }
}

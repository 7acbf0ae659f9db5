// Calls: the calls concern's hooks, its host, and the session IQs from the connection's thread.
#include "app/MainForm.h"

#include "app/CallManagerPort.h"
#include "app/Calls.h"
#include "app/LoginRules.h"
#include "app/XmppConnectionPort.h"
#include "data/Settings.h"

namespace quorvalen {

void MainForm::makeCallsConcern() {
    CallServices services;
    services.queue = services_.queue;
    services.sounds = services_.sounds;
    services.toasts = toasts_.get();
    services.serviceDomain = services_.endpoints.serviceDomain;
    services.localTime = services_.localTime;
    services.deviceFailure = services_.callDeviceFailure;
    services.probeRelays = [this] {
        if (commandHooks_.probeRelaysAfterCallFailure) {
            commandHooks_.probeRelaysAfterCallFailure();
        }
    };
    services.afterCall = [this] {
        // The balance shown after a call is fresh; other accounts have no balance at the service.
        if (isOwnServiceAccount(services_.settings->account)) {
            requestPersonalPage();
        }
    };
    CallsHost& host = *this;
    calls_ = std::make_unique<Calls>(services, host);
    // The manager's thread starts here; the queue is the caller's and exists already, so its events always
    // have somewhere to go.
    callManager_ = services_.makeCallManager ? services_.makeCallManager(*calls_) : nullptr;
    if (callManager_ == nullptr) {
        callManager_ = std::make_unique<NullCallManager>();
    }
    calls_->setManager(callManager_.get());

    Calls& calls = *calls_;
    commandHooks_.startVoiceCall = [&calls](RosterElement* contact) { calls.startVoiceCall(contact); };
    commandHooks_.startVideoCall = [&calls](RosterElement* contact) { calls.startVideoCall(contact); };
    commandHooks_.acceptCall = [&calls](RosterElement* contact) { calls.acceptCall(contact); };
    commandHooks_.endCall = [&calls](RosterElement* contact) { calls.endCall(contact); };
    commandHooks_.toggleMute = [&calls](RosterElement* contact) { calls.toggleMute(contact); };
    commandHooks_.makeCallActive = [&calls](RosterElement* contact) { calls.makeCallActive(contact); };
    chatHooks_.onEndCall = [&calls](RosterElement* contact) { calls.endCall(contact); };
    chatHooks_.onCallKeepsFlashing = [&calls](const RosterElement* contact) {
        return calls.callKeepsFlashing(contact);
    };
    sessionHooks_.endAllCalls = [&calls] { calls.endAllCalls(); };
}

void MainForm::startVoiceCallTo(const String& fullJid) { calls_->startVoiceCallTo(fullJid); }

const CallStates& MainForm::callStates() const { return *calls_; }

void MainForm::onXmppSession(XmlElement iq) {
    // Straight into the engine on this thread: it answers every session IQ itself.
    callManager_->onSession(iq);
}

void MainForm::callsSignedIn() {
    callManager_->setNetwork(network());
    if (XmppConnectionPort* xmpp = connection()) {
        calls_->setOwnJid(xmpp->getFullJid());
    }
}

void MainForm::callsSignedOff() { calls_->setOwnJid(String()); }

// The calls concern's host.

RosterElement* MainForm::findCallContact(const String& jid) { return chats_->findContact(jid); }

RosterElement* MainForm::findOrCreateCallContact(const String& jid) { return findOrCreateContact(jid); }

void MainForm::refreshCallContact(RosterElement* contact) {
    // The caption takes the call's state too: its rows and video area follow the call.
    refreshContact(contact);
}

ChatWindowView* MainForm::callChatView(RosterElement* contact) { return chats_->getChatView(contact); }

void MainForm::showCallChatView(RosterElement* contact, bool activate) { chats_->showChatView(contact, activate); }

void MainForm::appendCallLine(ChatWindowView& view, const String& text, std::uint32_t colour) {
    chats_->lines().appendInfoLine(text, view, colour);
}

void MainForm::setCallChatFlashing(ChatBlinkTarget* view, bool flash) { setChatFlashing(view, flash); }

XmppConnectionPort* MainForm::callConnection() const { return connection(); }

bool MainForm::callConnectionReady() const {
    return connection() != nullptr && connectionState() == ConnectionControl::kReady;
}

}  // namespace quorvalen

// The per-session state and the current connection.
#include "app/MainForm.h"

#include "app/ChatWindowView.h"
#include "app/ContactListView.h"
#include "app/XmppConnectionPort.h"
#include "app/XmppConnector.h"

namespace quorvalen {

namespace {

void run(const std::function<void()>& hook) {
    if (hook) {
        hook();
    }
}

}  // namespace

void MainForm::resetSession() {
    autoAway_ = false;
    rosterArrivedFlag_ = false;
    draining_ = false;
    stopBlinking();
    if (relays_ != nullptr) {
        relays_->resetSession();
    }
    if (forms_ != nullptr) {
        forms_->resetSession();
    }
}

void MainForm::stopBlinking() {
    blinkPhase_ = false;
    // The flag and the timer go together: a timer left running without the flag would never stop.
    blinking_ = false;
    timer123_.stop();
}

void MainForm::signOff() { connection_->shutDown(); }

ZConnection* MainForm::network() const {
    return services_.connector != nullptr ? services_.connector->network() : nullptr;
}

// Connection control's host. Rooms, calls, the dial pad and the discovery browser take their part through
// the session hooks.

void MainForm::setTrayIcon(int icon) {
    if (view_ != nullptr) {
        view_->setTrayIcon(icon, String(u"Quorvalen"));
    }
}

void MainForm::clearSearchText() {
    if (commandHooks_.setSearchText) {
        commandHooks_.setSearchText(String());
    }
}

void MainForm::onSessionAuthenticated() {
    if (ContactListView* list = contactListView()) {
        // Every contact went offline for the new session.
        list->setGoogleWording(connection_->isGoogleTalk());
        list->clearSelection();
        list->clear();
        for (const auto& [jid, contact] : contacts_) {
            if (contact && !contact->notInRoster) {
                list->addContact(contact.get(), false);
            }
        }
        list->refill();
    }
    // The resources of the last session are gone: each window writes to the bare JID until its peer
    // writes again.
    for (const auto& [contact, view] : chats_->views()) {
        view->setPeerJid(String());
    }
    run(sessionHooks_.showRoomsOffline);
}

void MainForm::onSessionReady() {
    if (view_ != nullptr) {
        view_->setFace(MainWindowView::Face::Online);
    }
    refreshButtonRows();
    callsSignedIn();
    run(sessionHooks_.rejoinRooms);
    // The own vCard is asked for next: its answer, not the own presence's photo hash, brings the picture.
    if (!connection_->ownBareJid().isEmpty()) {
        vcardHashes_.emplace(connection_->ownBareJid(), String());
    }
}

void MainForm::endAllCalls() { run(sessionHooks_.endAllCalls); }

void MainForm::onConnectionLost() {
    run(sessionHooks_.showUnechoedRoomLines);
}

void MainForm::onLoggedOff() {
    // The windows belong to this session's contacts, which go next: a new sign-in makes new ones, and a
    // window kept over would be a second one for the same contact.
    chats_->destroyAll();
    callsSignedOff();
    if (ContactListView* list = contactListView()) {
        list->clear();
        list->refill();
    }
    if (toasts_ != nullptr) {
        toasts_->removeAll();
    }
    run(sessionHooks_.hideDialPad);
    run(sessionHooks_.closeDiscovery);
    hideHoverCard();
    run(sessionHooks_.forgetRooms);
    refreshButtonRows();
    if (view_ != nullptr) {
        view_->setFace(MainWindowView::Face::LoggedOff);
    }
    stopBlinking();
}

// The login panel.

void MainForm::onSignInRequested() { connection_->signIn(); }

void MainForm::onRegistrationRequested() { registration_->startRegistration(); }

void MainForm::onPasswordRecoveryRequested() { registration_->startPasswordRecovery(); }

// The connection's thread: straight on to connection control, which only posts.

void MainForm::onXmppError(int code) { connection_->onXmppError(code); }
void MainForm::onXmppOpenConnection() { connection_->onXmppOpenConnection(); }
void MainForm::onXmppConnect() { connection_->onXmppConnect(); }
void MainForm::onXmppReady() { connection_->onXmppReady(); }
void MainForm::onXmppAuthFailed() { connection_->onXmppAuthFailed(); }
void MainForm::onXmppCaptchaRequired(const String&) { connection_->onXmppCaptchaRequired(); }
void MainForm::onXmppErrorUserCancel() { connection_->onXmppErrorUserCancel(); }
void MainForm::onXmppSrvResolved(const String& host, const String& port) {
    connection_->onXmppSrvResolved(host, port);
}
void MainForm::onXmppOpenConnectionFailed() { connection_->onXmppOpenConnectionFailed(); }

}  // namespace quorvalen

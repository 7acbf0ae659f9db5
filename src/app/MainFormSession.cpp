// The per-session state and the current connection.
#include "app/MainForm.h"

#include "app/ContactListView.h"
#include "app/XmppConnectionPort.h"
#include "app/XmppConnector.h"

namespace quorvalen {

void MainForm::resetSession() {
    autoAway_ = false;
    rosterArrivedFlag_ = false;
    draining_ = false;
    blinkPhase_ = false;
    // The flag and the timer go together: a timer left running without the flag would never stop.
    blinking_ = false;
    timer123_.stop();
    mobileRequests_ = 0;
    if (forms_ != nullptr) {
        forms_->resetSession();
    }
}

void MainForm::signOff() { connection_->shutDown(); }

ZConnection* MainForm::network() const {
    return services_.connector != nullptr ? services_.connector->network() : nullptr;
}

// Connection control's host. Seams: the status panel, the search panel, the contact panes, the button
// rows, chat windows, rooms and calls take their part of these steps once their concerns are built.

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
}

void MainForm::onSessionReady() {
    if (view_ != nullptr) {
        view_->setFace(MainWindowView::Face::Online);
    }
    refreshButtonRows();
}

void MainForm::endAllCalls() {}

void MainForm::onLoggedOff() {
    if (ContactListView* list = contactListView()) {
        list->clear();
        list->refill();
    }
    if (toasts_ != nullptr) {
        toasts_->removeAll();
    }
    refreshButtonRows();
    if (view_ != nullptr) {
        view_->setFace(MainWindowView::Face::LoggedOff);
    }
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

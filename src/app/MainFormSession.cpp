// The per-session state and the current connection.
#include "app/MainForm.h"

#include "app/XmppConnectionPort.h"

namespace quorvalen {

void MainForm::resetSession() {
    autoAway_ = false;
    rosterArrivedFlag_ = false;
    draining_ = false;
    blinkPhase_ = false;
    blinking_ = false;
    rosterLoaded_ = false;
    loggedOff_ = false;
    connectionState_ = -1;
    connectAttempts_ = 0;
    reconnectDelay_ = 0;
    reconnectStartTick_ = 0;
    mobileRequests_ = 0;
}

void MainForm::attachConnection(XmppConnectionPort* connection) {
    xmpp_ = connection;
    if (xmpp_ != nullptr) {
        xmpp_->setListener(this);
    }
}

void MainForm::signOff() {
    if (xmpp_ == nullptr) {
        return;
    }
    xmpp_->setListener(nullptr);
    xmpp_->stop();
    // A stopped connection is retired: the worker list deletes it once its thread has ended.
    xmpp_ = nullptr;
    loggedOff_ = true;
    connectionState_ = -1;
}

}  // namespace quorvalen

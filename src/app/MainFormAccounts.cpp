// Accounts: registering a new one and recovering a password from the login panel (the connection's
// registration and recovery events go to the registration concern), and the dialogs of About, adding friends
// and the connection settings behind their commands.
#include "app/MainForm.h"

#include "app/AccountDialogs.h"
#include "app/MainWindowView.h"
#include "app/MenuDialogs.h"

namespace quorvalen {

// Copies the collaborators from services_ into the registration concern, builds it on connection_,
// then fills the command hooks for whichever dialogs exist. connection_ must already be set, since
// it is dereferenced here, and this has to run before any posted registration or recovery report
// executes, because those tasks use registration_ without a null check.
void MainForm::makeAccountsConcern() {
    RegistrationServices services;
    services.settings = services_.settings;
    services.saveSettings = services_.saveSettings;
    services.langString = services_.langString;
    services.endpoints = services_.endpoints;
    services.accountDialogs = services_.accountDialogs;
    services.formDialogs = services_.formDialogs;
    // Asks view_ on each call instead of storing the panel now, so a view created or dropped later
    // is respected; the result is null while there is no view.
    services.loginPanel = [this] { return view_ != nullptr ? view_->loginPanel() : nullptr; };
    services.openPersonalPage = [this](const String& url) { openPersonalPage(url); };
    registration_ = std::make_unique<AccountRegistration>(services, *connection_);

    // Without menu dialogs these three hooks keep their previous state. The lambdas hold the raw
    // pointer, so the dialogs must outlive the hooks.
    if (MenuDialogs* dialogs = services_.menuDialogs) {
        commandHooks_.showAbout = [dialogs] { dialogs->showAbout(); };
        // isGoogleTalk() is read when the command runs, not when the hook is made, so the dialog
        // matches the connection at that moment.
        commandHooks_.showAddFriends = [this, dialogs](const String& text, Vector<String>& addresses) {
            return dialogs->askFriendAddresses(text, connection_->isGoogleTalk(), addresses);
        };
        commandHooks_.showAddFriendsDone = [dialogs](const Vector<String>& addresses) {
            dialogs->showFriendsInvited(addresses);
        };
    }
    if (AccountDialogs* dialogs = services_.accountDialogs) {
        commandHooks_.showConnectionSettings = [dialogs] { dialogs->editConnectionSettings(); };
    }
}

// The connection's thread: copies of the reports are posted.

void MainForm::onXmppInbandRegistrationQuery(const String& from, XmlElement query) {
    // The capture's initialiser runs before post() is called, so the task works on its own
    // document and never touches query after this handler returns.
    connection_->post("MainForm::rpcOnXmppInbandRegistrationQuery", [this, from, copy = XmlDocument(query)] {
        registration_->onRegistrationForm(from, copy);
    });
}

void MainForm::onXmppInbandRegistrationSuccess(const String& from) {
    // from is a reference parameter, but the capture stores a String, which stays valid when the
    // task runs later.
    connection_->post("MainForm::rpcOnXmppInbandRegistrationSuccess",
                      [this, from] { registration_->onRegistrationSuccess(from); });
}

void MainForm::onXmppInbandPasswordRecoveryQuery(const String& from, XmlElement query) {
    connection_->post("MainForm::rpcOnXmppInbandPasswordRecoveryQuery", [this, from, copy = XmlDocument(query)] {
        registration_->onRecoveryForm(from, copy);
    });
}

void MainForm::onXmppInbandPasswordRecoverySuccess(const String& from) {
    connection_->post("MainForm::rpcOnXmppInbandPasswordRecoverySuccess",
                      [this, from] { registration_->onRecoverySuccess(from); });
}

// The four errors share one handler.

void MainForm::postRegistrationError(const char* name, const String& from, XmlElement error) {
    // name only labels the posted call. onError gets just the sender and the document, so its
    // arguments do not say which of the four requests failed.
    connection_->post(name, [this, from, copy = XmlDocument(error)] { registration_->onError(from, copy); });
}

void MainForm::onXmppInbandRegistrationQueryError(const String& from, XmlElement error) {
    postRegistrationError("MainForm::rpcOnXmppInbandRegistrationQueryError", from, error);
}

void MainForm::onXmppInbandRegistrationError(const String& from, XmlElement error) {
    postRegistrationError("MainForm::rpcOnXmppInbandRegistrationError", from, error);
}

void MainForm::onXmppInbandPasswordRecoveryQueryError(const String& from, XmlElement error) {
    postRegistrationError("MainForm::rpcOnXmppInbandPasswordRecoveryQueryError", from, error);
}

void MainForm::onXmppInbandPasswordRecoveryError(const String& from, XmlElement error) {
    postRegistrationError("MainForm::rpcOnXmppInbandPasswordRecoveryError", from, error);
}

}  // namespace quorvalen

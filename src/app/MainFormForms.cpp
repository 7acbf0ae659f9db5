// Forms from servers: the registration-form events of the connection go to the forms concern while they
// belong to the password change it runs, else to the discovery browser.
#include "app/MainForm.h"
#include "app/MainWindowView.h"

namespace quorvalen {

// Builds the forms concern from the controller's services with the controller as its host, and
// posts the registration events of the connection as named handlers. Each handler picks its
// receiver when it runs, not when the event arrives, by asking the forms concern about the sender.
// Form errors and submission errors share one path.
void MainForm::makeFormsConcern() {
    FormServices services;
    services.settings = services_.settings;
    services.saveSettings = services_.saveSettings;
    services.langString = services_.langString;
    services.endpoints = services_.endpoints;
    services.dialogs = services_.formDialogs;
    FormHost& host = *this;
    forms_ = std::make_unique<FormEvents>(services, host);
}

void MainForm::onXmppRegisterForm(const String& from, XmlElement query) {
    // The capture builds its own document from the stanza, so the handler has its content when it
    // runs later.
    connection_->post("MainForm::rpcOnXmppRegisterForm", [this, from, copy = XmlDocument(query)] {
        if (forms_->isPasswordChangeEvent(from)) {
            forms_->onRegisterForm(from, copy);
        } else {
            disco_->onRegisterForm(from, copy);
        }
    });
}

void MainForm::onXmppRegisterFormError(const String& from, XmlElement error) {
    postRegisterError("MainForm::rpcOnXmppRegisterFormError", from, error);
}

void MainForm::onXmppRegisterSubmitError(const String& from, XmlElement error) {
    // The same handler as a failed form request.
    postRegisterError("MainForm::rpcOnXmppRegisterSubmitError", from, error);
}

// Both callers pass a string literal as `name`, so the pointer stays valid however long the record
// is queued.
void MainForm::postRegisterError(const char* name, const String& from, XmlElement error) {
    connection_->post(name, [this, from, copy = XmlDocument(error)] {
        if (forms_->isPasswordChangeEvent(from)) {
            forms_->onRegisterError(from, copy);
        } else {
            disco_->onError(from, copy);
        }
    });
}

void MainForm::onXmppRegisterSubmitOk(const String& from) {
    connection_->post("MainForm::rpcOnXmppRegisterSubmitOk", [this, from] {
        if (forms_->isPasswordChangeEvent(from)) {
            forms_->onRegisterSubmitOk(from);
        } else {
            disco_->onRegisterSuccess(from);
        }
    });
}

// The constructor makes the window after the forms concern, so the panel is looked up at each
// call; null without a window.
LoginPanelView* MainForm::formLoginPanel() const {
    return view_ != nullptr ? view_->loginPanel() : nullptr;
}

void MainForm::openPersonalPage(const String& url) {
    if (commandHooks_.showWebPage) {
        commandHooks_.showWebPage(url, String(kPersonalPageTitle));
    }
}

}  // namespace quorvalen

// Forms from servers: the registration-form events of the connection go to the forms concern, which runs
// the password change.
#include "app/MainForm.h"
#include "app/MainWindowView.h"

namespace quorvalen {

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
    connection_->post("MainForm::rpcOnXmppRegisterForm",
                      [this, from, copy = XmlDocument(query)] { forms_->onRegisterForm(from, copy); });
}

void MainForm::onXmppRegisterFormError(const String& from, XmlElement error) {
    connection_->post("MainForm::rpcOnXmppRegisterFormError",
                      [this, from, copy = XmlDocument(error)] { forms_->onRegisterError(from, copy); });
}

void MainForm::onXmppRegisterSubmitError(const String& from, XmlElement error) {
    // The same handler as a failed form request.
    connection_->post("MainForm::rpcOnXmppRegisterSubmitError",
                      [this, from, copy = XmlDocument(error)] { forms_->onRegisterError(from, copy); });
}

void MainForm::onXmppRegisterSubmitOk(const String& from) {
    connection_->post("MainForm::rpcOnXmppRegisterSubmitOk",
                      [this, from] { forms_->onRegisterSubmitOk(from); });
}

LoginPanelView* MainForm::formLoginPanel() const {
    return view_ != nullptr ? view_->loginPanel() : nullptr;
}

void MainForm::openPersonalPage(const String& url) {
    if (commandHooks_.showWebPage) {
        commandHooks_.showWebPage(url, String(kPersonalPageTitle));
    }
}

}  // namespace quorvalen

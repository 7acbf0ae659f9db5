#include "app/FormEvents.h"

#include "app/FormDialogs.h"
#include "app/LoginPanelView.h"
#include "app/PasswordChangeForm.h"
#include "app/StanzaErrorText.h"
#include "app/XmppConnectionPort.h"
#include "base/JidText.h"
#include "data/Settings.h"
#include "xmpp/JidClassification.h"

namespace quorvalen {

FormEvents::FormEvents(const FormServices& services, FormHost& host) : services_(services), host_(host) {}

void FormEvents::startPasswordChange() {
    XmppConnectionPort* xmpp = host_.formConnection();
    if (xmpp == nullptr) {
        return;
    }
    changePasswordPending_ = true;
    pendingNewPassword_ = String();
    askedDomain_ = jidDomain(xmpp->getBareJid());
    xmpp->requestRegisterForm(askedDomain_);
}

bool FormEvents::isPasswordChangeEvent(const String& from) const {
    // The engine already matched the answer to its request; a change also takes nothing but the domain
    // asked, so no other sender can receive the new password or report on it.
    return changePasswordPending_ && !askedDomain_.isEmpty() && sameJid(from, askedDomain_);
}

void FormEvents::endPasswordChange() {
    changePasswordPending_ = false;
    pendingNewPassword_ = String();
}

void FormEvents::onRegisterForm(const String& from, const XmlDocument& query) {
    if (!isPasswordChangeEvent(from)) {
        return;  // the discovery browser's
    }
    host_.raiseMainWindow();
    PasswordChangeForm form(u"Change password", from, query, services_.endpoints);
    if (!form.personalPage().isEmpty()) {
        endPasswordChange();
        host_.openPersonalPage(form.personalPage());
        return;
    }
    const int result = services_.dialogs != nullptr ? services_.dialogs->runForm(form) : -1;
    // The dialog's loop ran the queue: a new sign-in may have ended the change, or the connection gone.
    XmppConnectionPort* xmpp = host_.formConnection();
    if (result != 1 || !changePasswordPending_ || xmpp == nullptr) {
        endPasswordChange();
        return;
    }
    pendingNewPassword_ = form.fieldValue(u"password");
    if (!xmpp->submitRegisterForm(form.targetJid(), form.submitXml())) {
        endPasswordChange();
    }
}

void FormEvents::onRegisterError(const String& from, const XmlDocument& error) {
    if (!isPasswordChangeEvent(from)) {
        return;
    }
    endPasswordChange();
    if (services_.dialogs == nullptr) {
        return;
    }
    const StanzaErrorTexts texts = stanzaErrorTexts(services_.langString, services_.endpoints);
    services_.dialogs->errorBox(getStanzaErrorText(from, error, texts, StanzaErrorSource::AccountRequest),
                                u"Error");
}

void FormEvents::onRegisterSubmitOk(const String& from) {
    if (!isPasswordChangeEvent(from)) {
        return;
    }
    const String password = pendingNewPassword_;
    endPasswordChange();
    if (!password.isEmpty() && services_.settings != nullptr) {
        Settings& settings = *services_.settings;
        // The session signs in again with the new password after a lost connection; the settings file
        // holds it only while it is remembered.
        settings.password = password;
        if (settings.rememberPassword) {
            if (services_.saveSettings) {
                services_.saveSettings();
            } else {
                saveSettings();
            }
            if (LoginPanelView* panel = host_.formLoginPanel()) {
                panel->setPassword(password);
            }
        }
    }
    if (services_.dialogs != nullptr) {
        services_.dialogs->infoBox(u"Password has been changed", u"Success");
    }
}

void FormEvents::resetSession() {
    endPasswordChange();
    askedDomain_ = String();
}

}  // namespace quorvalen

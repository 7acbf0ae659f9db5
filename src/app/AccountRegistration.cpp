/*
 * Runs the two account flows that start from the login panel, registration and password recovery,
 * as a chain of connection events. A start method settles the server, clears the stored payload,
 * sets one of two mode flags and connects; the form handler then logs off, shows the form and
 * connects again with the filled-in payload. Both flows share that payload, the mode flags and the
 * registrationDomain setting. Registration also swaps the account in the settings in memory, and
 * the success and error handlers decide whether the new or the previous one stays.
 */
#include "app/AccountRegistration.h"

#include "app/AccountDialogs.h"
#include "app/ConnectionControl.h"
#include "app/FormDialogs.h"
#include "app/LoginPanelView.h"
#include "app/LoginRules.h"
#include "app/RegisterDataForm.h"
#include "app/StanzaErrorText.h"
#include "base/JidText.h"
#include "data/Settings.h"

namespace quorvalen {

namespace {

const String kJabber = u"Jabber";

}  // namespace

AccountRegistration::AccountRegistration(const RegistrationServices& services, ConnectionControl& connection)
    : services_(services), connection_(connection) {}

void AccountRegistration::saveSettingsNow() {
    if (services_.saveSettings) {
        services_.saveSettings();
    } else {
        saveSettings();
    }
}

// The fallback works because chooseServer has put the flow's server in registrationDomain before
// any connection starts.
String AccountRegistration::serverOf(const String& from) const {
    // Servers commonly answer a client that has not signed in without naming themselves.
    return from.isEmpty() ? services_.settings->registrationDomain : from;
}

// True means the flow is over, even when no opener is set and nothing was shown, so callers must
// return without running the form.
bool AccountRegistration::openedPersonalPage(const DataForm& form) const {
    if (form.personalPage().isEmpty()) {
        return false;
    }
    if (services_.openPersonalPage) {
        services_.openPersonalPage(form.personalPage());
    }
    return true;
}

// The panel is looked up on each call and may be missing; the settings hold the account either
// way.
void AccountRegistration::showAccountInPanel() {
    LoginPanelView* panel = services_.loginPanel ? services_.loginPanel() : nullptr;
    if (panel != nullptr) {
        panel->setUserName(services_.settings->username);
        panel->setPassword(services_.settings->password);
    }
}

bool AccountRegistration::chooseServer(const String& prompt, const String& title) {
    // Logging off comes first, so the current connection ends even when the prompt is then
    // cancelled.
    connection_.logOff();
    // A new flow forgets an unanswered submission; otherwise an error in a later recovery would
    // put an old account back over the current one.
    registrationSubmitted_ = false;
    Settings& settings = *services_.settings;
    if (settings.account == kJabber) {
        return services_.accountDialogs != nullptr && services_.accountDialogs->askServerName(prompt, title) == 1;
    }
    if (isOwnServiceAccount(settings.account)) {
        settings.registrationDomain = services_.endpoints.serviceDomain;
        return true;
    }
    return false;
}

void AccountRegistration::startRegistration() {
    if (!chooseServer(u"Please enter the name of the server you wish to register with:", u"Register new account")) {
        return;
    }
    // An empty payload marks the first connection of the flow; a leftover one would belong to an
    // earlier form.
    connection_.registrationFormPayload = String();
    connection_.registrationRequested = true;
    connection_.recoveryRequested = false;
    connection_.startConnection();
}

void AccountRegistration::startPasswordRecovery() {
    if (!chooseServer(u"Please enter the name of the server where you are registered:", u"Password recovery")) {
        return;
    }
    connection_.registrationFormPayload = String();
    connection_.recoveryRequested = true;
    connection_.registrationRequested = false;
    connection_.startConnection();
}

void AccountRegistration::onRegistrationForm(const String& from, const XmlDocument& query) {
    connection_.logOff();
    const String server = serverOf(from);
    RegisterDataForm form(u"Register a new account (" + server + u")", server, query, services_.endpoints);
    if (openedPersonalPage(form)) {
        return;
    }
    // Only a form the user filled in and confirmed goes back; one that could not be shown is not sent.
    if (services_.formDialogs == nullptr || services_.formDialogs->runForm(form) != 1) {
        return;
    }
    Settings& settings = *services_.settings;
    const String user = jidNode(form.fieldValue(u"username"));
    if (!form.targetJid().isEmpty() && !user.isEmpty()) {
        // Only the first submission saves the old account. If bob's settings already hold alice
        // from an unanswered form and a second form names carol, the saved account is still bob,
        // not alice.
        if (!registrationSubmitted_) {
            previousUsername_ = settings.username;
            previousPassword_ = settings.password;
            registrationSubmitted_ = true;
        }
        // The engine signs in with these once the server accepts the account; they are saved then.
        settings.username = user + u"@" + form.targetJid();
        settings.password = form.fieldValue(u"password");
    }
    showAccountInPanel();
    // With either value empty nothing is sent and the flow stops here, already logged off. The
    // payload has to be set before the connection starts.
    if (!settings.username.isEmpty() && !settings.password.isEmpty()) {
        connection_.registrationFormPayload = form.submitXml();
        connection_.startConnection();
    }
}

void AccountRegistration::onRegistrationSuccess(const String&) {
    registrationSubmitted_ = false;
    previousUsername_ = String();
    previousPassword_ = String();
    // The account exists now: a lost connection signs in to it rather than registering it again.
    connection_.registrationRequested = false;
    // The payload holds the submitted form and has no further use once the account is accepted.
    connection_.registrationFormPayload = String();
    saveSettingsNow();
    if (services_.formDialogs != nullptr) {
        services_.formDialogs->infoBox(u"Account has been registered", u"Welcome!");
    }
}

void AccountRegistration::onRecoveryForm(const String& from, const XmlDocument& query) {
    connection_.logOff();
    RegisterDataForm form(u"Password recovery", serverOf(from), query, services_.endpoints);
    // Set before the form is checked for a personal page or run, so both see it in recovery mode.
    form.recoveryMode = true;
    if (openedPersonalPage(form)) {
        return;
    }
    if (services_.formDialogs == nullptr || services_.formDialogs->runForm(form) != 1) {
        return;
    }
    // Unlike registration, recovery leaves the username and password in the settings alone, so a
    // refusal has nothing to undo.
    connection_.registrationFormPayload = form.submitXml();
    connection_.startConnection();
}

void AccountRegistration::onRecoverySuccess(const String&) {
    // Recovery ends here without a sign-in, whereas an accepted registration keeps its connection.
    connection_.logOff();
    if (services_.formDialogs != nullptr) {
        services_.formDialogs->infoBox(u"Recovery information has been sent to your email", u"Password recovery");
    }
}

void AccountRegistration::onError(const String& from, const XmlDocument& error) {
    connection_.logOff();
    // The flag separates a refused submission from a refused form request: in the latter the
    // settings were never changed. The account is put back before the dialog check below, so it
    // returns even when no box can be shown.
    if (registrationSubmitted_) {
        // The refused account never existed: the one the user had before comes back.
        registrationSubmitted_ = false;
        services_.settings->username = previousUsername_;
        services_.settings->password = previousPassword_;
        previousUsername_ = String();
        previousPassword_ = String();
        showAccountInPanel();
    }
    if (services_.formDialogs == nullptr) {
        return;
    }
    services_.formDialogs->errorBox(getStanzaErrorText(serverOf(from), error,
                                                       stanzaErrorTexts(services_.langString, services_.endpoints),
                                                       StanzaErrorSource::AccountRequest),
                                    u"Error");
}

}  // namespace quorvalen

#pragma once

#include "app/ServiceEndpoints.h"
#include "base/String.h"
#include "base/XmlDocument.h"

#include <functional>

namespace quorvalen {

class AccountDialogs;
class DataForm;
class ConnectionControl;
class FormDialogs;
class LoginPanelView;
struct Settings;

/// What the registration concern is given (borrowed; each must outlive it).
struct RegistrationServices {
    Settings* settings = nullptr;
    /// Writes the settings (empty: `saveSettings`).
    std::function<int()> saveSettings;
    /// The user-visible text n of the language table.
    std::function<String(int n)> langString;
    ServiceEndpoints endpoints;
    /// The server prompt; null: a Jabber account cannot start either flow (as if the prompt was cancelled).
    AccountDialogs* accountDialogs = nullptr;
    /// The server's forms and the boxes that report the outcome; null: forms end as if cancelled.
    FormDialogs* formDialogs = nullptr;
    /// The login panel, or null.
    std::function<LoginPanelView*()> loginPanel;
    /// Opens the own service's personal page that a form named instead of showing a dialog (empty: such a
    /// form ends the flow with nothing shown).
    std::function<void(const String& url)> openPersonalPage;
};

/// The controller's registration concern: a new account registered in-band, and password recovery, both
/// from the login panel. Each flow runs on two short connections of the engine, in the registration or
/// recovery mode of connection control: the first fetches the server's form, which is shown as a
/// `RegisterDataForm`; the second sends what the user entered. An accepted registration goes on to sign in
/// with the new account. The modes stay set until Sign In or the start of the other flow; the server is the
/// `registrationDomain` setting (asked for on a Jabber account, the own service's domain on an own-service
/// account); other account types only log off. A form of the own service may end in its personal page
/// instead: the page opens and the flow ends there, as after a cancelled form.
///
/// The new account's name and password are what that sign-in uses; the settings file gets them (the
/// password only while it is remembered) once the server accepted the account, and a refused registration
/// puts the previous account back. Once accepted, later connections sign in instead of registering again.
///
/// Thread: UI thread (the controller posts the connection's events here). Ownership: borrows its services
/// and connection control. Secrets: the password entered is never logged.
class AccountRegistration {
public:
    AccountRegistration(const RegistrationServices& services, ConnectionControl& connection);

    /// The login panel's register link.
    void startRegistration();
    /// The login panel's password-recovery link.
    void startPasswordRecovery();

    // The connection's reports (from is the answer's sender, often empty before sign-in).
    void onRegistrationForm(const String& from, const XmlDocument& query);
    void onRegistrationSuccess(const String& from);
    void onRecoveryForm(const String& from, const XmlDocument& query);
    void onRecoverySuccess(const String& from);
    /// Any of the four errors: the form request or the submission of either flow was refused.
    void onError(const String& from, const XmlDocument& error);

private:
    /// Logs off and finds the server of a flow: asked for on a Jabber account (false when the prompt is not
    /// confirmed), the own service's domain on an own-service account, none (false) on any other.
    bool chooseServer(const String& prompt, const String& title);
    /// The server a report speaks for: its sender, or the server asked when the answer names none.
    String serverOf(const String& from) const;
    void showAccountInPanel();
    void saveSettingsNow();
    /// Opens the form's personal page when it ended in one: true then, and the form has no dialog.
    bool openedPersonalPage(const DataForm& form) const;

    RegistrationServices services_;
    ConnectionControl& connection_;
    /// The account that a registration in progress replaced in memory, put back when it is refused.
    bool registrationSubmitted_ = false;
    String previousUsername_;
    String previousPassword_;
};

}  // namespace quorvalen

#pragma once

#include "app/ServiceEndpoints.h"
#include "base/String.h"
#include "base/XmlDocument.h"

#include <functional>

namespace quorvalen {

class FormDialogs;
class LoginPanelView;
class XmppConnectionPort;
struct Settings;

/// What the forms concern asks of the controller that hosts it. Thread: UI thread.
class FormHost {
public:
    virtual ~FormHost() = default;
    /// The current connection, or null.
    virtual XmppConnectionPort* formConnection() const = 0;
    /// The login panel, or null.
    virtual LoginPanelView* formLoginPanel() const = 0;
    /// Brings the main window to the front (a form from the server is about to show over it).
    virtual void raiseMainWindow() = 0;
    /// Opens the own service's personal page that a form named instead of showing a dialog.
    virtual void openPersonalPage(const String& url) = 0;
};

/// What the forms concern is given (borrowed; each must outlive it).
struct FormServices {
    Settings* settings = nullptr;
    /// Writes the settings (empty: `saveSettings`).
    std::function<int()> saveSettings;
    /// The user-visible text n of the language table.
    std::function<String(int n)> langString;
    ServiceEndpoints endpoints;
    /// Null: no form is shown (a change then ends as if cancelled) and nothing is reported.
    FormDialogs* dialogs = nullptr;
};

/// The controller's forms concern: the answers to registration-form requests and submissions. While the
/// user changes the account password (started from the main menu), the form the account's server sends is
/// shown as "Change password" (a `PasswordChangeForm`: the new password entered twice), submitted back, and
/// the server's answer reported; the new password is kept
/// only until that answer, becomes the session's password once accepted and is stored only with "remember
/// password". Only the domain the form was asked of takes part in a change: registration events from any
/// other sender, like every event while no change runs, belong to the discovery browser (the controller
/// routes them by `isPasswordChangeEvent`; given here they are dropped).
///
/// Thread: UI thread (the controller posts the connection's events here). Ownership: borrows its services
/// and host. Secrets: the new password is never logged.
class FormEvents {
public:
    FormEvents(const FormServices& services, FormHost& host);

    /// "Change password" of the main menu: asks the account's domain for its registration form. Nothing
    /// without a connection.
    void startPasswordChange();
    /// The form asked for arrived (from is its sender, query the element that carries it).
    void onRegisterForm(const String& from, const XmlDocument& query);
    /// The form request or the submission failed.
    void onRegisterError(const String& from, const XmlDocument& error);
    /// The submission was accepted.
    void onRegisterSubmitOk(const String& from);
    /// A new sign-in: a change in progress is forgotten.
    void resetSession();

    bool changePasswordPending() const { return changePasswordPending_; }
    /// A new password waits for the server's answer.
    bool holdsNewPassword() const { return !pendingNewPassword_.isEmpty(); }
    /// True when a registration event from that sender belongs to the password change in progress.
    bool isPasswordChangeEvent(const String& from) const;

private:
    void endPasswordChange();

    FormServices services_;
    FormHost& host_;
    bool changePasswordPending_ = false;
    String pendingNewPassword_;
    /// The domain the change-password form was asked of.
    String askedDomain_;
};

}  // namespace quorvalen

#pragma once

#include "base/String.h"

namespace quorvalen {

/// What the controller calls on the login panel (the view shown while the user is signed off).
/// Thread: UI thread. Ownership: the main window owns the panel; the controller borrows it.
class LoginPanelView {
public:
    virtual ~LoginPanelView() = default;
    /// Enables or disables every control of the panel (disabled while a connection attempt runs).
    virtual void setControlsEnabled(bool enabled) = 0;
    /// Puts the text into the panel's message label (control 1004) and shows it.
    virtual void showMessage(const String& text) = 0;
    /// Shows the panel and enters it in the table of modeless dialogs, so its keys work.
    virtual void showPanel() = 0;
    /// Hides the panel and removes it from that table.
    virtual void hidePanel() = 0;
    virtual bool isPanelShown() const = 0;
    /// The "Send debug to developers" box (control 1005), which is shown only on request.
    virtual void setDebugBoxShown(bool shown) = 0;
    virtual bool isDebugBoxShown() const = 0;
    /// Puts the text into the password edit (control 1001): an accepted password change that is remembered,
    /// or the password of a new account.
    /// The default shows nothing.
    virtual void setPassword(const String& text) { (void)text; }
    /// Puts the text into the user-name edit (control 1000): the account a registration made. The default
    /// shows nothing.
    virtual void setUserName(const String& text) { (void)text; }
};

/// What the login panel asks of the controller. UI thread.
class LoginPanelListener {
public:
    virtual ~LoginPanelListener() = default;
    /// Sign In: the panel has stored and saved the account settings; the controller leaves any registration
    /// or recovery mode and starts connecting.
    virtual void onSignInRequested() = 0;
    virtual void onRegistrationRequested() = 0;
    virtual void onPasswordRecoveryRequested() = 0;
};

}  // namespace quorvalen

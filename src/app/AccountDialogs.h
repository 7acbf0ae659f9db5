#pragma once

#include "base/String.h"

namespace quorvalen {

/// The dialogs that edit how the account reaches its server: the prompt for the server on which to register
/// a new account or recover a password, and the connection settings. The controller's view of this dialog
/// family; `AccountDialogBoxes` (src/ui/dialogs) shows them over the main window, tests script the answers.
///
/// Thread: UI thread; each returns when the dialog is closed (its nested loop runs the call queue meanwhile).
class AccountDialogs {
public:
    virtual ~AccountDialogs() = default;
    /// The server prompt with that prompt text and title, opened with the `registrationDomain` setting: 1
    /// after OK, which has stored the entered name (without surrounding spaces) in that setting and saved
    /// the settings; 2 for Cancel or closing, which change nothing; -1 when no dialog could be shown.
    virtual int askServerName(const String& prompt, const String& title) = 0;
    /// The connection-settings dialog (host, port, encryption): 1 after OK, which has stored and saved
    /// them; 0 for Cancel or closing, which change nothing; -1 when no dialog could be shown.
    virtual int editConnectionSettings() = 0;
};

}  // namespace quorvalen

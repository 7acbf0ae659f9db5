#pragma once

#include "base/String.h"

namespace quorvalen {

/// The small dialogs about one contact as the controller sees them; `ContactDialogBoxes` (src/ui/dialogs)
/// shows them over the main window, tests script the answers.
///
/// Thread: UI thread; each returns when the dialog is closed.
class ContactDialogs {
public:
    virtual ~ContactDialogs() = default;
    /// "<text> will be removed from your friends list.": 1 OK, 2 OK with "Block this person" checked (the
    /// box is not offered), 0 cancelled, -1 when it could not be shown.
    virtual int removeFriend(const String& text) = 0;
    /// A phone number was added as a contact: the name edit starts as "Phone: <phone>". 1 OK with the name as
    /// typed (the prefilled text when untouched) in name; 0 closed (name empty); -1 when not shown.
    virtual int phoneAdded(const String& phone, String& name) = 0;
};

}  // namespace quorvalen

#pragma once

#include "base/String.h"
#include "base/Vector.h"

namespace quorvalen {

/// The small dialogs that the menus and the Add button open: About, and the two pages of adding friends.
/// The controller's view of this dialog family; `MenuDialogBoxes` (src/ui/dialogs) shows them over the main
/// window, tests script the answers.
///
/// Thread: UI thread; each returns when the dialog is closed (its nested loop runs the call queue meanwhile).
class MenuDialogs {
public:
    virtual ~MenuDialogs() = default;
    /// The About box (the main window is shown first): 1 for OK, 0 for closing; -1 at once while an About
    /// box is open already, or when none could be shown.
    virtual int showAbout() = 0;
    /// The entry page of adding friends, prefilled from the text; `googleTalk` completes bare names with
    /// Google's mail domain (`parseFriendAddresses`). 1 for Next, with at least one valid address in
    /// `addresses`; 0 for Cancel or closing; -1 when no dialog could be shown.
    virtual int askFriendAddresses(const String& text, bool googleTalk, Vector<String>& addresses) = 0;
    /// The confirmation page: how many of the addresses were invited. 0 when closed, -1 without dialog.
    virtual int showFriendsInvited(const Vector<String>& addresses) = 0;
};

}  // namespace quorvalen

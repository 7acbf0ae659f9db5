/*
 * Asks the parent function for the window at each call, then runs the matching dialog over it.
 */
#include "ui/dialogs/ContactDialogBoxes.h"

#include "ui/dialogs/ContactTextDialogs.h"

namespace quorvalen {

int ContactDialogBoxes::removeFriend(const String& text) {
    return showRemoveFriendDialog(text, parent_ ? parent_() : nullptr);
}

int ContactDialogBoxes::phoneAdded(const String& phone, String& name) {
    const int result = showPhoneAddedDialog(phone, parent_ ? parent_() : nullptr);
    // Overwrites name after Esc too, then with an empty text.
    name = phoneAddedDialogName();
    return result;
}

}  // namespace quorvalen

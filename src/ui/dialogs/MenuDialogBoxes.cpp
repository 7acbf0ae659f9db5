/*
 * Runs the About box and the add-friends pages modally, asking for the parent window afresh at
 * each call and handing back the run's result. The dialog that asks for addresses outlives its run
 * just long enough to be read.
 */
#include "ui/dialogs/MenuDialogBoxes.h"

#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/AddFriendsDialog.h"
#include "ui/toolkit/ModalDialogs.h"

#include <QWidget>

namespace quorvalen {

int MenuDialogBoxes::showAbout() {
    if (about_ != nullptr) {
        return -1;
    }
    QWidget* over = parent();
    if (over != nullptr) {
        // Asked for from the tray, the box comes with the window it belongs to.
        over->window()->showNormal();
    }
    // Set before the run, whose event loop can bring a second call here.
    about_ = new AboutDialog(over);
    const int result = runModalAndDestroy(over, about_);
    about_ = nullptr;
    return result;
}

int MenuDialogBoxes::askFriendAddresses(const String& text, bool googleTalk, Vector<String>& addresses) {
    QWidget* over = parent();
    QPointer<AddFriendsDialog> dialog = new AddFriendsDialog(text, googleTalk, endpoints_, over);
    const int result = runModal(dialog, over);
    // The pointer is null if the dialog was destroyed during its run, for example along with its
    // parent.
    addresses = result == 1 && dialog != nullptr ? dialog->addresses() : Vector<String>();
    delete dialog.data();
    // A result of 1 thus comes with at least one address.
    return result == 1 && addresses.empty() ? 0 : result;
}

int MenuDialogBoxes::showFriendsInvited(const Vector<String>& addresses) {
    QWidget* over = parent();
    return runModalAndDestroy(over, new AddFriendsDialog(static_cast<int>(addresses.size()), over));
}

}  // namespace quorvalen

#include "ui/dialogs/AccountDialogBoxes.h"

#include "ui/dialogs/ConnectionSettingsDialog.h"
#include "ui/dialogs/ServerPromptDialog.h"
#include "ui/toolkit/ModalDialogs.h"

namespace quorvalen {

int AccountDialogBoxes::askServerName(const String& prompt, const String& title) {
    QWidget* over = parent();
    return runModalAndDestroy(over, new ServerPromptDialog(prompt, title, settings_, saveSettings_, over));
}

int AccountDialogBoxes::editConnectionSettings() {
    QWidget* over = parent();
    return runModalAndDestroy(over, new ConnectionSettingsDialog(settings_, saveSettings_, over));
}

}  // namespace quorvalen

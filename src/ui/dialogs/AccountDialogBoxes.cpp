/*
 * Runs the account's two dialogs modally and passes their results on; each call makes a new dialog
 * that `runModalAndDestroy` disposes of.
 */
#include "ui/dialogs/AccountDialogBoxes.h"

#include "ui/dialogs/ConnectionSettingsDialog.h"
#include "ui/dialogs/ServerPromptDialog.h"
#include "data/Settings.h"
#include "ui/toolkit/ModalDialogs.h"

namespace quorvalen {

// The fallback names the function with its namespace because the parameter of the same name hides
// it here.
AccountDialogBoxes::AccountDialogBoxes(Settings& settings, std::function<int()> saveSettings,
                                       std::function<QWidget*()> parent)
    : settings_(settings),
      saveSettings_(saveSettings ? std::move(saveSettings) : [] { return quorvalen::saveSettings(); }),
      parent_(std::move(parent)) {}

int AccountDialogBoxes::askServerName(const String& prompt, const String& title) {
    // Asked for once per call, so the runner and the dialog get the same window.
    QWidget* over = parent();
    return runModalAndDestroy(over, new ServerPromptDialog(prompt, title, settings_, saveSettings_, over));
}

int AccountDialogBoxes::editConnectionSettings() {
    QWidget* over = parent();
    return runModalAndDestroy(over, new ConnectionSettingsDialog(settings_, saveSettings_, over));
}

}  // namespace quorvalen

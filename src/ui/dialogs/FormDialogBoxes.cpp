/*
 * Forwards each request to the shared dialog functions, asking for the parent window anew at each
 * call, so one created later is still picked up.
 */
#include "ui/dialogs/FormDialogBoxes.h"

#include "ui/dialogs/DataFormDialog.h"
#include "ui/toolkit/MessageBox.h"

namespace quorvalen {

int FormDialogBoxes::runForm(DataForm& form) {
    return runDataFormDialog(form, parent());
}

void FormDialogBoxes::errorBox(const String& text, const String& title) {
    quorvalen::errorBox(text, title, parent());
}

void FormDialogBoxes::infoBox(const String& text, const String& title) {
    quorvalen::infoBox(text, title, parent());
}

}  // namespace quorvalen

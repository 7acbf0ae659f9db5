#pragma once

#include "base/String.h"

namespace quorvalen {

class DataForm;

/// The dialogs of data forms from servers: the form itself and the boxes that report how its submission
/// went. The controller's view of this dialog family; `FormDialogBoxes` (src/ui/dialogs) shows them over the
/// main window, tests script the answers.
///
/// Thread: UI thread; each returns when the dialog is closed (its nested loop runs the call queue meanwhile).
class FormDialogs {
public:
    virtual ~FormDialogs() = default;
    /// Shows the form and lets the user fill it in: 1 for OK, with the entries in the form's fields and its
    /// checks passed; 2 for Cancel or closing; -1 when no dialog could be shown.
    virtual int runForm(DataForm& form) = 0;
    virtual void errorBox(const String& text, const String& title) = 0;
    virtual void infoBox(const String& text, const String& title) = 0;
};

}  // namespace quorvalen

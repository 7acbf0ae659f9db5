#pragma once

#include "base/String.h"

namespace quorvalen {

/// The modal boxes of signing in: the error box and the question whether to trust a server's certificate.
/// The controller's view of one dialog family; `ConnectionDialogBoxes` (src/ui/dialogs) shows them, tests
/// script the answers.
///
/// Thread: UI thread; each returns when the box is closed (its nested loop runs the call queue meanwhile).
class ConnectionDialogs {
public:
    virtual ~ConnectionDialogs() = default;
    virtual void errorBox(const String& text, const String& title) = 0;
    /// True for Yes.
    virtual bool askYesNo(const String& text, const String& title) = 0;
};

}  // namespace quorvalen

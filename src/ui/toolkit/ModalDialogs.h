#pragma once

class QWidget;

namespace quorvalen {

// The modal-dialog runner. Every dialog of the program is an ordinary window that is made modal here: the
// runner shows it, disables its parent and runs a nested message loop (`runMessageLoop`) until the dialog
// calls `endModal`. Timers, the call queue and every other window keep working meanwhile; windows owned by
// the parent stay enabled, only the parent itself is disabled.
//
// Thread rules: UI thread only; the modal table is unguarded module data. Dialogs may nest: each run has its
// own entry and its own loop, and an inner run must end before an outer one notices its own `endModal`.

/// Enters a new modal entry (result -1) for the dialog, shows it, disables the parent (when not null), runs
/// the message loop until the dialog calls `endModal` or is deleted, then enables the parent again and
/// returns the result. The dialog stays alive (and shown); its owner deletes it. Returns -1 at once for a
/// null dialog, without touching the parent. Also -1 when the program quits during the run
/// (`QCoreApplication::exit`) or the dialog is deleted before it called `endModal`.
int runModal(QWidget* dialog, QWidget* parent);

/// `runModal`, then deletes the dialog (unless it was already deleted during the run). Note the argument
/// order: parent first. Returns -1 at once for a null dialog.
int runModalAndDestroy(QWidget* parent, QWidget* dialog);

/// Stores the result in the dialog's modal entry and marks it done (a second call before the loop noticed
/// replaces the result); its loop ends once the events posted before this call are delivered and every loop
/// nested inside it has ended. Does nothing when the dialog is null or is not running modally, so a dialog
/// may call it whether or not it runs modally.
void endModal(QWidget* dialog, int result);

}  // namespace quorvalen

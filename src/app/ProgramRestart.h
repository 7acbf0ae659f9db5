#pragma once

#include "base/String.h"

namespace quorvalen {

// The restart after an update. The controller asks for it and runs Exit; once the message loop has ended
// and the controller is gone, start-up replaces this process with the program started with "/restart"
// (which skips the one-instance check), so the new version runs with the same process id.

/// Asks for the restart. Any thread.
void requestRestart();
/// Whether a restart was asked for. Any thread.
bool restartRequested();
/// Replaces the process by the program at that path with the one argument "/restart" (`execv`; descriptors
/// opened close-on-exec, the instance lock among them, are let go). Returns only when that failed.
void execRestart(const String& programPath);

}  // namespace quorvalen

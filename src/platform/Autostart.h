#pragma once

#include "base/String.h"

namespace quorvalen {

// Starting the program with the user's desktop session, through an XDG autostart entry
// (xdgConfigHome + "/autostart/" + value name + ".desktop"). The application uses the value name
// "quorvalen" and the command line moduleFilePath() + " /autorun". UI thread.

/// True when the entry of that name exists, is not hidden, and its command starts with this program's path
/// (quoted, as setAutostart writes it, or unquoted).
bool isAutostartEnabled(const String& valueName);

/// Writes the entry. Note the order: command line first, value name second. The program path at the
/// start of the command line (moduleFilePath when the line starts with it, else a leading quoted part or
/// the first word) is written quoted, so paths with spaces or shell characters work. 0, or -1 when the
/// entry cannot be written or the name is empty or holds "/".
int setAutostart(const String& commandLine, const String& valueName);

/// Deletes the entry. 0, or -1 (also when there was none).
int removeAutostart(const String& valueName);

}  // namespace quorvalen

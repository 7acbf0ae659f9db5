#pragma once

#include "base/String.h"

#include <sys/types.h>

namespace quorvalen {

/// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; "" when
/// neither can be found. No "/" at the end. Reads the environment on every call.
String xdgDataHome();

/// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; ""
/// when neither can be found. No "/" at the end.
String xdgConfigHome();

/// Makes sure the folder exists, creating it and any missing parent with the mode given. 0 when it exists
/// as a folder afterwards (a link to a folder counts); minus the system error code otherwise, ENOTDIR when
/// something else stands at the path.
int ensureFolder(const String& path, mode_t mode);

}  // namespace quorvalen

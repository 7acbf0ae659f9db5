#pragma once

#include "base/String.h"

namespace quorvalen {

// The program's per-user data folder and its subfolders. Start-up creates them once, before any file is
// read, and records the data folder with `setDataFolder`; every getter then returns a copy of its path,
// which ends with "/". Before that the getters return "". Safe from any thread.

/// Records the data folder (a path ending with "/"); the subfolder paths follow from it.
void setDataFolder(const String& folder);

String dataFolder();
/// Settings file, server, relay and address lists, dialling destinations.
String configFolder();
String historyFolder();
String avatarsFolder();
String langsFolder();
String smilesFolder();
String soundsFolder();
String imagesFolder();
String imageCacheFolder();
String crashesFolder();
/// The data folder followed by "quorvalen_diagnostic.log" (no "/" at the end); "" before start-up.
String diagnosticLogPath();

}  // namespace quorvalen

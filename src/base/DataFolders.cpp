/*
 * Keeps the data folder's path behind a mutex and derives each other path from it on request, so a
 * later `setDataFolder` shows in the next getter call.
 */
#include "DataFolders.h"

#include <mutex>

namespace quorvalen {

namespace {

std::mutex folderMutex;
String dataFolderPath;

String below(const char* name) {
    std::lock_guard<std::mutex> lock(folderMutex);
    // Without this check an unset folder would give "config/", a path relative to the working
    // directory.
    if (dataFolderPath.isEmpty()) {
        return String();
    }
    return dataFolderPath + name;
}

}  // namespace

void setDataFolder(const String& folder) {
    std::lock_guard<std::mutex> lock(folderMutex);
    dataFolderPath = folder;
}

String dataFolder() {
    // An empty suffix yields the folder itself under the same lock.
    return below("");
}

String configFolder() {
    return below("config/");
}

String historyFolder() {
    return below("history/");
}

String avatarsFolder() {
    return below("avatars/");
}

String langsFolder() {
    return below("langs/");
}

String smilesFolder() {
    return below("smiles/");
}

String soundsFolder() {
    return below("sounds/");
}

String imagesFolder() {
    return below("images/");
}

String imageCacheFolder() {
    return below("image_cache/");
}

String crashesFolder() {
    return below("crashes/");
}

String diagnosticLogPath() {
    return below("quorvalen_diagnostic.log");
}

}  // namespace quorvalen

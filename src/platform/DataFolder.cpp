/*
 * Creates the data folder from the outside in, stops at the first failure with that step's code,
 * and records the path only when every folder is there.
 */
#include "DataFolder.h"

#include "base/DataFolders.h"
#include "platform/XdgFolders.h"

namespace quorvalen {

int createFolders() {
    const String userData = xdgDataHome();
    if (userData.isEmpty() || ensureFolder(userData, 0700) != 0) {
        return -1;
    }
    const String maker = userData + "/Halvermoss";
    if (ensureFolder(maker, 0700) != 0) {
        return -2;
    }
    const String data = maker + "/Quorvalen/";
    if (ensureFolder(data, 0700) != 0) {
        return -3;
    }
    const char* subfolders[] = {"config", "history", "avatars",     "langs",  "smiles",
                                "sounds", "images",  "image_cache", "crashes"};
    // Codes follow the array order: "config" fails as -4, "crashes", the ninth, as -12, so
    // reordering the names changes their meaning.
    int code = -4;
    for (const char* name : subfolders) {
        if (ensureFolder(data + name, 0700) != 0) {
            return code;
        }
        --code;
    }
    setDataFolder(data);
    return 0;
}

}  // namespace quorvalen

/*
 * Finds the user's base folders from the environment, with the password database as a second
 * source for the home folder, and creates folder chains. The lookups report failure as an empty
 * string, which ensureFolder answers with -ENOENT, so a result can be passed on unchecked.
 */
#include "XdgFolders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvalen {

namespace {

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    // The strings of the entry lie in this buffer, so pw_dir has to be copied into the returned
    // string before the buffer goes.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return std::string();
}

/// The variable when it holds an absolute path (the base-directory rules ignore relative ones), else the
/// fallback below the home folder.
String userFolder(const char* variable, const char* belowHome) {
    const char* value = std::getenv(variable);
    std::string path;
    if (value != nullptr && value[0] == '/') {
        path = value;
    } else {
        const std::string home = homeFolder();
        if (home.empty()) {
            return String();
        }
        path = home + belowHome;
    }
    // "/data//" becomes "/data", while a lone "/" is kept.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return String::fromUtf8(path);
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

String xdgDataHome() {
    return userFolder("XDG_DATA_HOME", "/.local/share");
}

String xdgConfigHome() {
    return userFolder("XDG_CONFIG_HOME", "/.config");
}

int ensureFolder(const String& path, mode_t mode) {
    const std::string full = path.toUtf8();
    if (full.empty()) {
        return -ENOENT;
    }
    if (isFolder(full)) {
        return 0;
    }
    // Create each missing component from the top down.
    for (std::size_t end = full.find('/', 1);; end = full.find('/', end + 1)) {
        // The search starts at 1 to skip the leading slash: "/a/b" gives "/a", then the whole path
        // once find returns npos, which substr takes as up to the end.
        const std::string part = full.substr(0, end);
        if (!part.empty() && !isFolder(part)) {
            if (mkdir(part.c_str(), mode) != 0) {
                const int error = errno;
                // Something may have appeared at the path since the check above, such as a folder
                // made by another process, so EEXIST leads to a second look instead of an error.
                if (error != EEXIST) {
                    return -error;
                }
                if (!isFolder(part)) {
                    return -ENOTDIR;
                }
            }
        }
        if (end == std::string::npos) {
            break;
        }
    }
    return 0;
}

}  // namespace quorvalen

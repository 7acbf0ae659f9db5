#include "app/RuntimeFolder.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvalen {

std::string privateRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == getuid()) {
        return runtime;
    }
    std::error_code error;
    const std::string folder =
        (std::filesystem::temp_directory_path(error) / ("quorvalen-" + std::to_string(getuid()))).string();
    if (error) {
        return std::string();
    }
    mkdir(folder.c_str(), 0700);
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0) {
        return std::string();
    }
    return folder;
}

void provideRuntimeFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] != '\0') {
        return;
    }
    if (const std::string folder = privateRuntimeFolder(); !folder.empty()) {
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
}

}  // namespace quorvalen

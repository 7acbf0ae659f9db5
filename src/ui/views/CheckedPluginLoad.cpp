#include "ui/views/CheckedPluginLoad.h"

#include "ui/views/PluginFileCheck.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace quorvalen {

namespace {

std::mutex loadMutex;
/// The lowest descriptor number no load has gone by yet (under loadMutex).
int unusedNumber = 0;

}  // namespace

void* loadCheckedPlugin(const CheckedPluginFile& file, std::string& failure) {
    // dlopen takes a name, and the descriptor's name under /proc opens the very file it holds. But dlopen
    // hands back the module it loaded before by the same name without opening anything, and it also answers
    // to the name of a later load that found that module's file again: a descriptor of the same number may
    // have loaded another file earlier. So each load goes by a number no load in this process has used.
    std::lock_guard<std::mutex> lock(loadMutex);
    const int copy = fcntl(file.descriptor(), F_DUPFD_CLOEXEC, unusedNumber);
    if (copy < 0) {
        failure = std::string("no descriptor is left to load it by: ") + std::strerror(errno);
        return nullptr;
    }
    unusedNumber = copy + 1;
    void* plugin = dlopen(("/proc/self/fd/" + std::to_string(copy)).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) {
        const char* reason = dlerror();
        failure = reason != nullptr ? reason : "it cannot be loaded";
    }
    close(copy);
    return plugin;
}

}  // namespace quorvalen

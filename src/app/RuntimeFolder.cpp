/*
 * Gives the process a private runtime folder when the environment names none or an empty one;
 * without a folder, nothing changes.
 */
#include "app/RuntimeFolder.h"

#include "platform/PrivateSocket.h"

#include <cstdlib>

namespace quorvalen {

void provideRuntimeFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] != '\0') {
        return;
    }
    if (const std::string folder = privateRuntimeFolder(); !folder.empty()) {
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
}

}  // namespace quorvalen

/*
 * Keeps a process-wide restart flag that any thread may set, and replaces the process image once
 * the caller acts on it.
 */
#include "app/ProgramRestart.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace quorvalen {

namespace {

std::atomic<bool> requested{false};

}  // namespace

void requestRestart() {
    requested.store(true);
}

bool restartRequested() {
    return requested.load();
}

void execRestart(const String& programPath) {
    if (programPath.isEmpty()) {
        return;
    }
    // Named strings keep the argv pointers valid until execv has copied them.
    std::string path = programPath.toUtf8();
    std::string restart = "/restart";
    char* const argv[] = {path.data(), restart.data(), nullptr};
    // A successful execv discards unwritten stdio buffers.
    std::fflush(nullptr);
    execv(path.c_str(), argv);
    std::fprintf(stderr, "Quorvalen: the restart after the update failed\n");
}

}  // namespace quorvalen

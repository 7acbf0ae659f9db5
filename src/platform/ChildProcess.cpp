/*
 * Starts a program with posix_spawn and blocks in waitpid until it ends; exitStatus is written
 * only after a normal exit.
 */
#include "platform/ChildProcess.h"

#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace quorvalen {

bool runProgramAndWait(const String& path, const Vector<String>& arguments, int& exitStatus) {
    std::vector<std::string> strings;
    strings.push_back(path.toUtf8());
    for (const String& argument : arguments) {
        strings.push_back(argument.toUtf8());
    }
    // Pointers are taken only once strings is full, because a later push_back could move the texts
    // and leave them dangling.
    std::vector<char*> argv;
    for (std::string& text : strings) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, strings[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    pid_t ended = 0;
    // Giving up on an interrupted wait would leave the child unreaped.
    do {
        ended = waitpid(child, &status, 0);
    } while (ended < 0 && errno == EINTR);
    if (ended != child || !WIFEXITED(status)) {
        return false;
    }
    exitStatus = WEXITSTATUS(status);
    return true;
}

}  // namespace quorvalen

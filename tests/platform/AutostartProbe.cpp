// Runs the autostart calls from wherever this program was copied to, so a test can put it under a path
// with spaces and shell characters. "set" writes the entry for this program; "enabled" prints 1 or 0.
#include "base/ProgramInfo.h"
#include "platform/Autostart.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    using namespace quorvalen;
    if (argc == 2 && std::strcmp(argv[1], "set") == 0) {
        return setAutostart(moduleFilePath() + " /autorun", String("quorvalen")) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "enabled") == 0) {
        std::printf("%d\n", isAutostartEnabled(String("quorvalen")) ? 1 : 0);
        return 0;
    }
    return 2;
}

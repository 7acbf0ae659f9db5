// A shared object whose code runs as soon as it is loaded: its constructor creates the file that
// CONSTRUCTOR_PLUGIN_MARK names. It lacks the engine's entry point.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void leaveMark() {
    if (const char* path = std::getenv("CONSTRUCTOR_PLUGIN_MARK")) {
        if (FILE* mark = std::fopen(path, "w")) {
            std::fclose(mark);
        }
    }
}

}  // namespace

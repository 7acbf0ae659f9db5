/*
 * Writes the engine's debug lines to one file held in globals, because the debug output takes a
 * plain function that carries no object. `fileMutex` guards the file pointer against lines
 * arriving while the log opens or closes.
 */
#include "EngineLogFile.h"

#include "base/DebugOutput.h"

#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

std::mutex fileMutex;
std::FILE* file = nullptr;

void writeLine(const char* text) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example 12 s and 345678901 ns give 12345 ms.
    const long long milliseconds = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    const std::size_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id()) & 0xffffff;
    std::lock_guard<std::mutex> hold(fileMutex);
    if (file == nullptr) {
        return;
    }
    std::fprintf(file, "%lld ms [%zx] %s", milliseconds, thread, text);
    const std::string_view line(text);
    // The emptiness test comes first, since `back` on an empty view is undefined.
    if (line.empty() || line.back() != '\n') {
        std::fputc('\n', file);
    }
    // Flushed at once: the file is read while the process runs, and whatever it ends by.
    std::fflush(file);
}

}  // namespace

EngineLogFile::EngineLogFile(const std::string& path) {
    std::lock_guard<std::mutex> hold(fileMutex);
    file = std::fopen(path.c_str(), "w");
    if (file != nullptr) {
        SetDebugOutputSink(&writeLine);
    }
}

EngineLogFile::~EngineLogFile() {
    // The sink is removed before the file closes; a thread already inside `writeLine` then finds
    // either an open file or null, and drops its line.
    SetDebugOutputSink(nullptr);
    std::lock_guard<std::mutex> hold(fileMutex);
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
}

bool EngineLogFile::IsOpen() const {
    std::lock_guard<std::mutex> hold(fileMutex);
    return file != nullptr;
}

/*
 * Passes diagnostic text to an atomically swappable sink, or to standard error by default.
 */
#include "DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<DebugOutputSink> installedSink{nullptr};

void standardErrorSink(const char* text) {
    // The environment is looked up once, on first use; changing the variable later has no effect.
    static const bool enabled = std::getenv("QUORVALEN_DEBUG_OUTPUT") != nullptr;
    if (enabled) {
        std::fputs(text, stderr);
    }
}

}  // namespace

void OutputDebugText(const char* text) {
    if (text == nullptr) {
        return;
    }
    DebugOutputSink sink = installedSink.load();
    (sink != nullptr ? sink : standardErrorSink)(text);
}

void SetDebugOutputSink(DebugOutputSink sink) {
    installedSink.store(sink);
}

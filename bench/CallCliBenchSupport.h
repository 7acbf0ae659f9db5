#pragma once

// What the benches that drive call-cli processes share: the machine's load while they measure, and
// bounded waits on a phone's output lines.
#include "call/CallCliProcess.h"  // tests/call

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace callclibench {

/// The one-minute load average now.
inline double loadAverage() {
    double load = -1;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) {
            load = -1;
        }
        std::fclose(file);
    }
    return load;
}

/// How many lines of the text start with the prefix.
inline size_t countLines(const std::string& text, const std::string& prefix) {
    size_t count = 0;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        count += at == 0 || text[at - 1] == '\n' ? 1 : 0;
    }
    return count;
}

/// Waits (bounded) until the phone has printed more lines starting with the prefix than before.
inline bool waitForMore(callclitest::Phone& phone, const std::string& prefix, size_t before,
                        std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (countLines(phone.log(), prefix) <= before) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace callclibench

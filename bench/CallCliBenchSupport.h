#pragma once

// What the benches that drive call-cli processes share: the machine's load while they measure, and
// bounded waits on a phone's output lines.
#include "call/CallCliProcess.h"  // tests/call

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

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

/// The median of the figures; -1 when there are none.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? -1 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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

/// The phone queues a call; its manager refuses one while the last call to that peer is still being
/// removed (a pass of its thread), so it is asked again a moment later. False when never queued.
inline bool placeCall(callclitest::Phone& phone, const std::string& peer, const std::string& codec) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const size_t queued = countLines(phone.log(), "call queued");
        const size_t refused = countLines(phone.log(), "call refused");
        if (!phone.send("call " + peer + " " + codec)) {
            return false;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (countLines(phone.log(), "call queued") == queued && countLines(phone.log(), "call refused") == refused &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (countLines(phone.log(), "call queued") > queued) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return false;
}

}  // namespace callclibench

#pragma once

#include "base/DebugOutput.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace e2e {

/// The last lines the program's call engine logged in this process, each with the milliseconds since the tail
/// was installed and the writing thread, for a failed call test to print: which thread went quiet, and when,
/// is what a call that stops carrying media leaves behind. The engine logs only while the account's remote log
/// is on (a test session points it at a port nothing listens at). One tail at a time: the sink is a plain
/// function.
class EngineLogTail {
public:
    EngineLogTail() {
        std::lock_guard<std::mutex> hold(state().mutex);
        state().lines.clear();
        state().start = std::chrono::steady_clock::now();
        SetDebugOutputSink(&EngineLogTail::keep);
    }
    ~EngineLogTail() { SetDebugOutputSink(nullptr); }
    EngineLogTail(const EngineLogTail&) = delete;
    EngineLogTail& operator=(const EngineLogTail&) = delete;

    std::string text() const {
        std::lock_guard<std::mutex> hold(state().mutex);
        std::string all;
        for (const std::string& line : state().lines) {
            all += line;
            if (all.back() != '\n') {
                all += '\n';
            }
        }
        return all;
    }

private:
    static constexpr std::size_t kKept = 600;

    struct State {
        std::mutex mutex;
        std::deque<std::string> lines;
        std::chrono::steady_clock::time_point start;
    };
    static State& state() {
        static State kept;
        return kept;
    }

    static void keep(const char* text) {
        State& kept = state();
        std::lock_guard<std::mutex> hold(kept.mutex);
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - kept.start)
                               .count();
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%8lld ms [%zx] ", static_cast<long long>(since),
                      std::hash<std::thread::id>{}(std::this_thread::get_id()) & 0xffffff);
        kept.lines.push_back(stamp + std::string(text));
        if (kept.lines.size() > kKept) {
            kept.lines.pop_front();
        }
    }
};

}  // namespace e2e

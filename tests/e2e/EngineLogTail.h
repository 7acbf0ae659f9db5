#pragma once

#include "base/DebugOutput.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace e2e {

/// The last lines the program's call engine logged in this process, each with the monotonic clock's
/// milliseconds (as call-cli's engine log stamps its lines, so the two ends line up) and the writing thread,
/// for a failed call test to print: which thread went quiet, and when, is what a call that stops carrying
/// media leaves behind. The engine logs only while the account's remote log is on (a test session points it
/// at a port nothing listens at). One tail at a time: the sink is a plain function.
class EngineLogTail {
public:
    EngineLogTail() {
        std::lock_guard<std::mutex> hold(state().mutex);
        state().lines.clear();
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
    };
    static State& state() {
        static State kept;
        return kept;
    }

    static void keep(const char* text) {
        State& kept = state();
        std::lock_guard<std::mutex> hold(kept.mutex);
        const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count();
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%lld ms [%zx] ", static_cast<long long>(milliseconds),
                      std::hash<std::thread::id>{}(std::this_thread::get_id()) & 0xffffff);
        kept.lines.push_back(stamp + std::string(text));
        if (kept.lines.size() > kKept) {
            kept.lines.pop_front();
        }
    }
};

}  // namespace e2e

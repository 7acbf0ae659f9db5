#pragma once

#include "EventLineListener.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace xmpptest {

/// Keeps every event of an engine as a line ("onXmppConnect", "onXmppError -1", "onXmppRoster <iq...>")
/// and lets the test wait for one. Thread-safe.
class RecordingListener : public quorvalen::EventLineListener {
public:
    RecordingListener()
        : EventLineListener([this](const std::string& line) {
              std::lock_guard<std::mutex> hold(mutex_);
              lines_.push_back(line);
              changed_.notify_all();
          }) {}

    /// Waits until an event line starts with the prefix; true when one did in time.
    bool waitFor(const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, timeout, [&] { return indexOf(prefix) >= 0; });
    }
    /// Waits until an event line contains the text anywhere.
    bool waitForText(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
        return waitFor(std::string(), text, timeout);
    }
    /// Waits until an event line starts with the prefix and also contains the text (count such lines, when
    /// given); true when they did in time.
    bool waitFor(const std::string& prefix, const std::string& contains,
                 std::chrono::milliseconds timeout = std::chrono::seconds(15), size_t count = 1) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, timeout, [&] {
            return std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
                       return matches(line, prefix, contains);
                   }) >= static_cast<std::ptrdiff_t>(count);
        });
    }
    /// The first line that starts with the prefix and contains the text, or "".
    std::string line(const std::string& prefix, const std::string& contains) const {
        std::lock_guard<std::mutex> hold(mutex_);
        int at = find(prefix, contains);
        return at < 0 ? std::string() : lines_[static_cast<size_t>(at)];
    }
    /// Waits for the connection's final report (an error, a refused sign-in or a CAPTCHA demand).
    bool waitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, timeout, [&] {
            return indexOf("onXmppError") >= 0 || indexOf("onXmppAuthFailed") >= 0 ||
                   indexOf("onXmppCaptchaRequired") >= 0;
        });
    }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return lines_;
    }
    /// The names of the events (first word of each line), in order.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const std::string& line : lines()) {
            result.push_back(line.substr(0, line.find(' ')));
        }
        return result;
    }
    /// The first line starting with the prefix, or "".
    std::string line(const std::string& prefix) const {
        std::lock_guard<std::mutex> hold(mutex_);
        int at = indexOf(prefix);
        return at < 0 ? std::string() : lines_[static_cast<size_t>(at)];
    }
    std::string text() const {
        std::string all;
        for (const std::string& line : lines()) {
            all += line + "\n";
        }
        return all;
    }

private:
    int indexOf(const std::string& prefix) const { return find(prefix, std::string()); }
    static bool matches(const std::string& line, const std::string& prefix, const std::string& contains) {
        return line.compare(0, prefix.size(), prefix) == 0 &&
               line.find(contains, prefix.size()) != std::string::npos;
    }
    int find(const std::string& prefix, const std::string& contains) const {
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (matches(lines_[i], prefix, contains)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

}  // namespace xmpptest

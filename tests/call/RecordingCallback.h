/*
 * Stores the stanzas and events a session hands to its callback, so that a test on another thread
 * can wait for them and read them. The recording callbacks change the fields through note, which
 * locks, applies the change and wakes the waiters. Tests block in waitUntil on a condition over
 * those fields or take copies. The mutex is not recursive, so a condition must read the fields
 * directly and never call sent, released or clear.
 */
#pragma once

#include "call/VandrelCallback.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

/// Records the stanzas a session sends and the events it reports; tests wait on them with a bound.
class RecordingCallback : public VandrelCallback {
public:
    struct Release {
        int reason;
        int duration;
    };

    void OnIncomingCall(const ZString&, const ZString&) override {}
    void OnIncomingVideoCall(const ZString&, const ZString&) override {}
    void OnIncomingAccepted(const ZString&, const ZString&) override {
        note([this] { ++accepted; });
    }
    void OnOutgoingAccepted(const ZString&, const ZString&) override {}
    void OnOutgoingCall(const ZString&, const ZString&) override {}
    void OnOutgoingVideoCall(const ZString&, const ZString&) override {}
    void OnIncomingEstablished(const ZString&, const ZString&) override {}
    void OnOutgoingEstablished(const ZString&, const ZString&) override {}
    void OnReleasedCall(const ZString&, const ZString&, int reason, int duration) override {
        note([&] { releases.push_back({reason, duration}); });
    }
    void OnUnused9(const ZString&) override {}
    void OnUnused10(const ZString&) override {}
    void OnUnused11(const ZString&, const ZString&) override {}
    void OnVideoError(const ZString&, int, int) override {}
    void DoIqSendResult(const ZString&, const ZString&) override {}
    void DoIqSendSet(const ZString& to, const ZString& stanza) override {
        // Both lists grow in one locked step, so a recipient and its stanza share the same index.
        note([&] {
            recipients.emplace_back(to.c_str());
            stanzas.emplace_back(stanza.c_str());
        });
    }
    void DoIqSendError(const ZString&, const ZString&, const ZString&) override {}
    ZString GetJid() override { return "me@example.org/res"; }
    ZConnection* GetConnection() override { return nullptr; }

    /// Waits (at most the bound) until the condition holds, checked under the lock; its result.
    bool waitUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is tested before the first sleep and after each wake-up, so a change made
        // earlier is seen at once. False means the bound passed with the condition still unmet.
        return changed_.wait_for(lock, bound, condition);
    }
    // Wakes no waiter, so it belongs between rounds, before the next session starts to report.
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        stanzas.clear();
        recipients.clear();
        releases.clear();
        accepted = 0;
    }
    /// Copies taken under the lock.
    std::vector<std::string> sent() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stanzas;
    }
    std::vector<Release> released() {
        std::lock_guard<std::mutex> lock(mutex_);
        return releases;
    }

    // Read under the lock (inside waitUntil) or through the copies above.
    std::vector<std::string> stanzas;
    std::vector<std::string> recipients;
    std::vector<Release> releases;
    int accepted = 0;

private:
    // Changing the fields under the lock keeps a waiter from testing its condition, missing the
    // change and sleeping through the notification. The lock is released before notifying, so a
    // woken waiter needn't wait for this thread to let go of it.
    template <typename F>
    void note(F change) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            change();
        }
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
};

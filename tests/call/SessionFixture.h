/*
 * Sets up what a call session needs in a test, creates sessions and waits for their threads. The
 * constructor gives the context its clock, media and addresses before make builds a session on it;
 * a test then moves the clock, calls the session and reads what the callback recorded. Session
 * time stands still until the test advances it, while the waiting helpers poll against real time
 * with a limit.
 */
#pragma once

#include "FakeVandrelMedia.h"
#include "ManualVandrelClock.h"
#include "RecordingCallback.h"

#include "call/VandrelContext.h"
#include "call/VandrelPayload.h"
#include "call/VandrelSession.h"
#include "net/ZConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

/// One engine on 127.0.0.2 with a manual clock, the fake media and no servers, and helpers to make its
/// sessions and wait for their threads.
class SessionFixture : public ::testing::Test {
protected:
    SessionFixture() {
        context.SetClock(&clock);
        context.SetMediaFactory(&media);
        context.SetBindAddress("127.0.0.2");
        context.SetAddressSource([] { return std::vector<std::string>{"127.0.0.2"}; });
    }
    ~SessionFixture() override { session.reset(); }

    std::shared_ptr<VandrelSession> make(int state, bool video = false,
                                         const char* peer = "bob@example.org/desk") {
        const ZString initiator =
            state == VandrelSession::kStateOutgoing ? ZString("me@example.org/res") : peer;
        // The new session is made before the assignment lets go of the fixture's hold on the
        // previous one, so for a moment both can exist and report to the same callback.
        session = VandrelSession::Make(context, &callback, initiator, peer, "88800001234", video);
        session->SetState(state);
        return session;
    }

    void offer(const char* id, const char* name, const char* bitrate) {
        ZString idText(id);
        ZString nameText(name);
        ZString rate(bitrate);
        // The session runs a thread of its own, so the tables are changed only while its mutex is
        // held.
        std::lock_guard<ZMutex> lock(session->Mutex());
        session->Payloads().AddPayload(std::make_unique<VandrelPayload>(&idText, &nameText, &rate));
    }

    /// Waits until the session thread has made two more passes, so it has seen the clock as it is now.
    void settle() {
        // One more pass would not be enough, since the pass under way may have read the clock
        // before the test moved it. With 7 passes counted, the wait ends at 9, and the last of
        // them began after this call.
        const uint64_t target = session->Passes() + 2;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (session->Passes() < target && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(session->Passes(), target);
    }

    void waitGathered() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!session->GatheringDone() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(session->GatheringDone());
    }

    bool waitReleased() {
        // The field is read directly because the condition already runs under the callback's lock.
        return callback.waitUntil([this] { return !callback.releases.empty(); });
    }

    /// The candidates stanzas sent so far.
    std::vector<std::string> candidates() {
        std::vector<std::string> out;
        for (const std::string& stanza : callback.sent()) {
            if (stanza.find("type='candidates'") != std::string::npos) {
                out.push_back(stanza);
            }
        }
        return out;
    }

    static bool has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    // The order matters: members are destroyed from the last upwards, so the session goes before
    // the callback and context it was made with, and the context before the connection it points
    // to.
    ZConnection connection{false};
    ManualVandrelClock clock;
    FakeVandrelMediaFactory media;
    VandrelContext context{&connection};
    RecordingCallback callback;
    std::shared_ptr<VandrelSession> session;
};

#include "CapturedEngine.h"

#include "xmpp/FastXmpp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

using quorvalen::FastXmpp;
using quorvalen::String;
using testservers::FakeXmppServer;
namespace script = xmpptest::script;

// Ids taken from two threads at once are all distinct and none is lost; pending entries registered from
// one thread are found and removed exactly once from another.
TEST(FastXmppThreadTest, IdsAndPendingRequestsAcrossThreads) {
    FastXmpp engine(nullptr, String(u"no_encryption"), false, quorvalen::XmppConnectionSettings());
    constexpr int kEach = 2000;
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::thread other([&] {
        for (int i = 0; i < kEach; ++i) {
            second.push_back(engine.nextId().toUtf8());
        }
    });
    for (int i = 0; i < kEach; ++i) {
        first.push_back(engine.nextId().toUtf8());
    }
    other.join();
    std::set<std::string> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    EXPECT_EQ(all.size(), 2u * kEach);
    EXPECT_EQ(all.count(std::to_string(2 * kEach)), 1u);

    // Each entry is taken while the other thread goes on registering; the wait for it is bounded by time,
    // since a loaded machine may start the other thread late.
    std::vector<String> ids(500);
    std::mutex mutex;
    std::condition_variable advanced;
    int registered = 0;
    std::thread registering([&] {
        for (int i = 0; i < 500; ++i) {
            String id = engine.addPending(5 + i % 8, u"room@conference.localhost");
            {
                std::lock_guard<std::mutex> hold(mutex);
                ids[i] = id;
                registered = i + 1;
            }
            advanced.notify_one();
        }
    });
    int found = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < 500; ++i) {
        String id;
        {
            std::unique_lock<std::mutex> hold(mutex);
            if (!advanced.wait_until(hold, deadline, [&] { return registered > i; })) {
                break;
            }
            id = ids[i];
        }
        EXPECT_EQ(engine.takePending(id, u"room@conference.localhost"), 5 + i % 8) << i;
        EXPECT_EQ(engine.takePending(id, u"room@conference.localhost"), 0) << i;
        ++found;
    }
    registering.join();
    EXPECT_EQ(found, 500);
    EXPECT_EQ(engine.takePending(ids[0], u"room@conference.localhost"), 0);
}

// The application's thread writes and stops while the connection's thread reads and calls the listener:
// nothing reaches the listener once stop has returned, and the thread ends promptly.
TEST(FastXmppThreadTest, StopWhileStanzasArriveAndTheOtherThreadWrites) {
    xmpptest::TrustedCa ca;
    ZConnection network(false);
    std::string pushes;
    for (int i = 0; i < 300; ++i) {
        pushes += "<iq type='set' id='p" + std::to_string(i) +
                  "'><query xmlns='jabber:iq:roster'><item jid='c" + std::to_string(i) +
                  "@localhost'/></query></iq>";
    }
    FakeXmppServer server(ca.localhost);
    script::starttls(server);
    script::signIn(server);
    server.sendInPieces(pushes, 97, std::chrono::milliseconds(0)).pause(std::chrono::seconds(5));
    ASSERT_TRUE(server.start());

    xmpptest::RecordingListener listener;
    FastXmpp engine(&listener, String(u"tls_always"), false, xmpptest::aliceAt(server.port(), &network));
    engine.resume();
    ASSERT_TRUE(listener.waitFor("onXmppReady")) << server.failure();
    for (int i = 0; i < 50; ++i) {
        engine.sendRaw(u" ");
        engine.nextId();
    }
    engine.stop();
    size_t heard = listener.lines().size();
    EXPECT_TRUE(engine.wait(std::chrono::seconds(1)));
    EXPECT_EQ(listener.lines().size(), heard);
    EXPECT_EQ(listener.line("onXmppError"), "");
}

// The application's threads change the own presence and send from it at once: every stanza leaves whole,
// and the state each one carries was stored by one call, never half of one.
TEST(FastXmppThreadTest, PresenceSendersOnTwoThreads) {
    xmpptest::CapturedEngine captured;
    FastXmpp& engine = captured.engine();
    constexpr int kRounds = 200;
    std::thread changing([&] {
        for (int i = 0; i < kRounds; ++i) {
            engine.setPresence(String::number(i), 2, i);
            engine.setPhotoHash(String::number(i));
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        engine.sendPresenceTo(u"bob@x");
        engine.joinRoom(u"room@conf", u"Al");
        engine.requestVCard(u"bob@x");
    }
    changing.join();

    std::string text = captured.sent();
    int presences = 0;
    int iqs = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(text.compare(at, 3, "<iq") == 0 ? "</iq>" : "</presence>", at);
        ASSERT_NE(end, std::string::npos) << text.substr(at, 200);
        std::string stanza = text.substr(at, text.find('>', end) + 1 - at);
        at += stanza.size();
        if (stanza.compare(0, 3, "<iq") == 0) {
            ++iqs;
            continue;
        }
        ++presences;
        ASSERT_EQ(stanza.compare(0, 9, "<presence"), 0) << stanza;
        // Broadcasts and probe answers carry status and priority of one and the same call.
        size_t status = stanza.find("<status>");
        size_t priority = stanza.find("<priority>");
        if (status != std::string::npos && priority != std::string::npos) {
            std::string statusText = stanza.substr(status + 8, stanza.find('<', status + 8) - status - 8);
            std::string priorityText =
                stanza.substr(priority + 10, stanza.find('<', priority + 10) - priority - 10);
            EXPECT_TRUE(statusText.empty() || statusText == priorityText) << stanza;
        }
    }
    EXPECT_EQ(presences, 4 * kRounds);
    EXPECT_EQ(iqs, kRounds);
    EXPECT_EQ(captured.listener().lines(), std::vector<std::string>());
}

}  // namespace

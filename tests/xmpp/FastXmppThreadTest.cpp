#include "RecordingListener.h"
#include "XmppTestSupport.h"

#include "xmpp/FastXmpp.h"

#include <gtest/gtest.h>

#include <atomic>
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

    std::vector<String> ids(500);
    std::atomic<int> registered{0};
    std::thread registering([&] {
        for (int i = 0; i < 500; ++i) {
            ids[i] = engine.addPending(5 + i % 8, u"room@conference.localhost");
            registered.store(i + 1);
        }
    });
    int found = 0;
    for (int tries = 0; found < 500 && tries < 1000000; ++tries) {
        int i = tries % 500;
        if (i >= registered.load()) {
            continue;
        }
        int kind = engine.takePending(ids[i], u"room@conference.localhost");
        if (kind != 0) {
            EXPECT_EQ(kind, 5 + i % 8);
            ++found;
        }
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

}  // namespace

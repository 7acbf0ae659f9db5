#include "FakeServerFixture.h"

#include "xmpp/FastXmpp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace {

using quorvalen::FastXmpp;
using quorvalen::String;
using testservers::FakeXmppServer;
using xmpptest::RecordingListener;
namespace fake = testservers::fake;
namespace script = xmpptest::script;

using FastXmppFakeServerTest = xmpptest::FakeServerFixture;

struct Branch {
    const char* name;
    const char16_t* mode;
    std::function<void(FakeXmppServer&)> script;
    std::vector<std::string> events;  // every event name, in order
    std::string finalLine;            // the last event in full
    const char* neverSent;            // a text the engine must not have sent
};

// Set-up branches that real servers do not produce: each ends the connection with the code the set-up
// gives it, after exactly the events that lead there, and without the sign-in going further than it may.
TEST_F(FastXmppFakeServerTest, SetUpBranchesEndWithTheirCode) {
    const std::string tlsFailure = "<failure xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
    const std::string legacyRefused = "<iq type='error' id='auth_1'><error type='cancel'/></iq>";
    const Branch branches[] = {
        {"STARTTLS answered with a failure (if available)",
         u"tls_if_available",
         [&](FakeXmppServer& s) {
             s.expect("<stream:stream")
                 .send(fake::greeting(true, {"PLAIN"}))
                 .expect("<starttls")
                 .send(tlsFailure);
         },
         {"onXmppOpenConnection", "onXmppError"},
         "onXmppError -1",
         "<auth"},
        {"STARTTLS answered with a failure (always)",
         u"tls_always",
         [&](FakeXmppServer& s) {
             s.expect("<stream:stream")
                 .send(fake::greeting(true, {"PLAIN"}))
                 .expect("<starttls")
                 .send(tlsFailure);
         },
         {"onXmppOpenConnection", "onXmppError"},
         "onXmppError -1",
         "<auth"},
        {"TLS required but not offered",
         u"tls_always",
         [&](FakeXmppServer& s) { s.expect("<stream:stream").send(fake::greeting(false, {"PLAIN"})); },
         {"onXmppOpenConnection", "onXmppError"},
         "onXmppError -1",
         "<starttls"},
        {"no SASL mechanism offered and the non-SASL login refused",
         u"no_encryption",
         [&](FakeXmppServer& s) {
             s.expect("<stream:stream")
                 .send(fake::greeting(false, {}))
                 .expect("<iq type='get' id='auth_1'>")
                 .send(legacyRefused);
         },
         {"onXmppOpenConnection", "onXmppError"},
         "onXmppError -1",
         "<auth"},
        {"a stream error instead of features",
         u"tls_if_available",
         [&](FakeXmppServer& s) {
             s.expect("<stream:stream")
                 .send(fake::streamHeader() +
                       "<stream:error><host-unknown xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
                       "</stream:error></stream:stream>");
         },
         {"onXmppOpenConnectionFailed", "onXmppError"},
         "onXmppError -1",
         "<starttls"},
        {"mechanisms offered before TLS are forgotten after it",
         u"tls_if_available",
         [&](FakeXmppServer& s) {
             script::starttls(s, {"X-UNKNOWN"});
             s.expect("<iq type='get' id='auth_1'>").send(legacyRefused);
         },
         {"onXmppOpenConnection", "onXmppError"},
         "onXmppError -1",
         "<auth"},
        {"credentials refused",
         u"tls_always",
         [&](FakeXmppServer& s) {
             script::starttls(s);
             s.expect("</auth>").send(
                 "<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><not-authorized/></failure>");
         },
         {"onXmppOpenConnection", "onXmppAuthFailed"},
         "onXmppAuthFailed",
         "<bind"},
        {"bind refused",
         u"tls_always",
         [&](FakeXmppServer& s) {
             script::starttls(s);
             s.expect("</auth>").send(script::kSuccess);
             s.expect("<stream:stream").send(fake::streamHeader("fake-3") + script::kBindFeatures);
             s.expect("</bind></iq>").send("<iq type='error' id='1'><error type='cancel'/></iq>");
         },
         {"onXmppOpenConnection", "onXmppError"},
         "onXmppError -1",
         "<session"},
        {"session refused",
         u"tls_always",
         [&](FakeXmppServer& s) {
             script::starttls(s);
             s.expect("</auth>").send(script::kSuccess);
             s.expect("<stream:stream").send(fake::streamHeader("fake-3") + script::kBindFeatures);
             s.expect("</bind></iq>").send(script::bindResult("1"));
             s.expect("jabber:iq:roster'/></iq>").send("<iq type='error' id='2'/>");
         },
         {"onXmppOpenConnection", "onXmppError"},
         "onXmppError -1",
         "<presence"},
        {"the server ends the stream after sign-in",
         u"tls_always",
         [&](FakeXmppServer& s) {
             script::starttls(s);
             script::signIn(s);
             s.send("</stream:stream>");
         },
         {"onXmppOpenConnection", "onXmppConnect", "onXmppRoster", "onXmppReady", "onXmppError"},
         "onXmppError -1",
         "<presence"},
    };
    for (const Branch& branch : branches) {
        SCOPED_TRACE(branch.name);
        FakeXmppServer server(ca_->localhost);
        branch.script(server);
        runEngine(server, branch.mode);
        ASSERT_TRUE(listener_->waitForEnd()) << listener_->text();
        ASSERT_TRUE(engine_->wait(std::chrono::seconds(5)));
        EXPECT_EQ(listener_->names(), branch.events) << listener_->text() << server.failure();
        EXPECT_EQ(listener_->lines().back(), branch.finalLine);
        EXPECT_EQ(server.received().find(branch.neverSent), std::string::npos) << server.received();
        EXPECT_TRUE(server.waitFinished()) << server.failure();
        engine_.reset();
    }
}

// The whole sign-in as the engine speaks it: the certificate checked for the domain, a new resource of the
// installation's form, bind and session answers found by id past unrelated stanzas, and the roster request
// in the same write as the session request. A server's ping before either answer is answered before it: a
// server that pings from the moment the resource is bound drops a client that leaves a ping unanswered.
TEST_F(FastXmppFakeServerTest, SignsInAndAsksForTheRosterWithTheSession) {
    auto ping = [](const std::string& id) {
        return "<iq from='localhost' type='get' id='" + id + "'><ping xmlns='urn:xmpp:ping'/></iq>";
    };
    auto pong = [](const std::string& id) { return "<iq id='" + id + "' to='localhost' type='result'/>"; };
    FakeXmppServer server(ca_->localhost);
    script::starttls(server);
    server.expect("</auth>").send(script::kSuccess);
    server.expect("<stream:stream").send(fake::streamHeader("fake-3") + script::kBindFeatures);
    server.expect("</bind></iq>").send(ping("ping-1") + script::bindResult("1"));
    server.expect(pong("ping-1"));
    server.expect("jabber:iq:roster'/></iq>").send("<presence from='localhost'/>" + ping("ping-2"));
    server.expect(pong("ping-2")).send("<iq type='result' id='2'/>" + script::rosterResult("3"));
    runEngine(server, u"tls_always");
    ASSERT_TRUE(listener_->waitFor("onXmppReady")) << listener_->text() << server.failure();
    EXPECT_EQ(listener_->names(), (std::vector<std::string>{"onXmppOpenConnection", "onXmppConnect",
                                                            "onXmppRoster", "onXmppReady"}));
    EXPECT_NE(listener_->line("onXmppRoster").find("jid='bob@localhost'"), std::string::npos);
    EXPECT_EQ(engine_->getFullJid().toUtf8(), "alice@localhost/res");
    EXPECT_EQ(engine_->getBareJid().toUtf8(), "alice@localhost");
    EXPECT_EQ(engine_->getStreamId().toUtf8(), "fake-3");

    std::string resource = engine_->getResource().toUtf8();
    EXPECT_EQ(resource.substr(0, resource.size() - 4), "quorvalen-Linux_1.0.0_9eeb98ca_");
    EXPECT_NE(server.received().find("<resource>" + resource + "</resource>"), std::string::npos);
    EXPECT_NE(server.received().find(
                  "<session xmlns='urn:ietf:params:xml:ns:xmpp-session'/></iq><iq "
                  "xmlns='jabber:client' id='3' type='get'><query xmlns='jabber:iq:roster'/></iq>"),
              std::string::npos)
        << server.received();
    // The next request id continues the connection's count; a new connection starts at "1" again.
    EXPECT_EQ(engine_->nextId().toUtf8(), "4");
    quorvalen::XmppConnectionSettings settings = xmpptest::aliceAt(server.port(), &network_);
    FastXmpp second(nullptr, String(u"tls_always"), false, settings);
    EXPECT_EQ(second.nextId().toUtf8(), "1");
}

// After sign-in, stanzas reach the listener whole however the server cuts and joins them: split into
// small writes, two in one write, and one of 300 KB. Roster pushes from anyone but the account are dropped.
TEST_F(FastXmppFakeServerTest, StanzasArriveWholeWhateverTheReads) {
    auto push = [](const std::string& jid, const std::string& name) {
        return "<iq type='set' id='push-" + jid + "'><query xmlns='jabber:iq:roster'><item jid='" + jid +
               "' name='" + name + "'/></query></iq>";
    };
    std::string big(300 * 1024, 'n');
    FakeXmppServer server(ca_->localhost);
    script::starttls(server);
    script::signIn(server);
    server.sendInPieces(push("split@localhost", "cut"), 7)
        .send(push("one@localhost", "a") + push("two@localhost", "b"))
        .send(
            "<iq type='set' from='mallory@evil' id='x'><query xmlns='jabber:iq:roster'><item "
            "jid='mallory@evil'/></query></iq>")
        .sendInPieces(push("big@localhost", big), 16 * 1024)
        .send(push("last@localhost", "z"));
    runEngine(server, u"tls_if_available");
    ASSERT_TRUE(listener_->waitFor("onXmppRoster " + push("last@localhost", "z"))) << server.failure();
    std::vector<std::string> lines = listener_->lines();
    std::vector<std::string> expected = {
        "onXmppRoster " + script::rosterResult("3"),  "onXmppRoster " + push("split@localhost", "cut"),
        "onXmppRoster " + push("one@localhost", "a"), "onXmppRoster " + push("two@localhost", "b"),
        "onXmppRoster " + push("big@localhost", big), "onXmppRoster " + push("last@localhost", "z")};
    std::vector<std::string> rosters;
    for (const std::string& line : lines) {
        if (line.rfind("onXmppRoster", 0) == 0) {
            rosters.push_back(line);
        }
    }
    EXPECT_EQ(rosters, expected);
}

// An element that never ends is not buffered without bound: past 16 MiB the connection ends as a failed
// read.
TEST_F(FastXmppFakeServerTest, AnEndlessElementEndsTheConnection) {
    FakeXmppServer server(ca_->localhost);
    server.stepTimeout = std::chrono::seconds(20);
    script::starttls(server);
    script::signIn(server);
    server.send("<message from='bob@localhost'><body>").sendInPieces(std::string(17 << 20, 'x'), 1 << 20, {});
    runEngine(server, u"tls_always");
    ASSERT_TRUE(listener_->waitForEnd(std::chrono::seconds(30))) << server.failure();
    EXPECT_EQ(listener_->lines().back(), "onXmppError -1");
    EXPECT_TRUE(engine_->stream().overflowed());
}

// A domain that could break out of the stream header is refused before anything is sent.
TEST_F(FastXmppFakeServerTest, AMalformedDomainIsNeverSent) {
    FakeXmppServer server;
    server.expectClose();
    runEngine(server, u"no_encryption", [](quorvalen::XmppConnectionSettings& settings) {
        settings.username = u"alice@localhost' evil='1";
    });
    ASSERT_TRUE(listener_->waitForEnd());
    EXPECT_EQ(listener_->names(), (std::vector<std::string>{"onXmppOpenConnectionFailed", "onXmppError"}));
    EXPECT_EQ(server.received().find("<stream:stream"), std::string::npos) << server.received();
}

// A certificate from a CA the system does not trust ends the attempt with its own code and leaves its
// fingerprint for the user to judge; once the user trusts exactly that certificate, the connection is made.
TEST_F(FastXmppFakeServerTest, AnUntrustedCertificateIsRefusedUnlessTrustedByFingerprint) {
    testsupport::TempDir otherDir;
    testsupport::TestCa other(otherDir.path());
    testsupport::TestCa::Issued stranger = other.issue("stranger", {"localhost"});
    std::string fingerprint = testsupport::TestCa::fingerprint(stranger.certPath);
    ASSERT_EQ(fingerprint.size(), 64u);

    FakeXmppServer refused(stranger);
    refused.startTls();
    runEngine(refused, u"ssl_always");
    ASSERT_TRUE(listener_->waitForEnd());
    EXPECT_EQ(listener_->names(), (std::vector<std::string>{"onXmppOpenConnectionFailed", "onXmppError"}));
    EXPECT_EQ(listener_->lines().back(), "onXmppError " + std::to_string(FastXmpp::kUntrustedCertificate));
    EXPECT_EQ(engine_->getPeerFingerprint().toUtf8(), fingerprint);

    FakeXmppServer trusted(stranger);
    trusted.startTls().expect("<stream:stream").send(fake::greeting(false, {"PLAIN"}));
    runEngine(trusted, u"ssl_always", [&](quorvalen::XmppConnectionSettings& settings) {
        settings.trustedFingerprint = String::fromUtf8(fingerprint);
    });
    ASSERT_TRUE(listener_->waitFor("onXmppOpenConnection")) << listener_->text() << trusted.failure();
    EXPECT_TRUE(trusted.waitFinished()) << trusted.failure();

    // A certificate for another name is refused even from the trusted CA.
    FakeXmppServer wrongName(ca_->ca.issue("elsewhere", {"elsewhere.example"}));
    wrongName.startTls();
    runEngine(wrongName, u"ssl_always");
    ASSERT_TRUE(listener_->waitForEnd());
    EXPECT_EQ(listener_->lines().back(), "onXmppError " + std::to_string(FastXmpp::kUntrustedCertificate));
}

// Stop detaches at once: the closing text goes out, the blocked read ends, the thread finishes within a
// second, and the listener hears nothing more, not even the final error.
TEST_F(FastXmppFakeServerTest, StopEndsTheConnectionSilentlyAndAtOnce) {
    for (const char16_t* mode : {u"tls_always", u"no_encryption"}) {
        SCOPED_TRACE(String(mode).toUtf8());
        bool tls = String(mode) == String(u"tls_always");
        FakeXmppServer server(ca_->localhost);
        if (tls) {
            script::starttls(server);
        } else {
            server.expect("<stream:stream").send(fake::greeting(false, {"PLAIN"}));
        }
        script::signIn(server);
        server.expect("<presence type='unavailable'/></stream:stream>");
        runEngine(server, mode);
        ASSERT_TRUE(listener_->waitFor("onXmppReady")) << listener_->text() << server.failure();
        size_t heard = listener_->lines().size();

        auto before = std::chrono::steady_clock::now();
        engine_->stop();
        EXPECT_TRUE(engine_->wait(std::chrono::seconds(1)));
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
        EXPECT_TRUE(server.waitFinished()) << server.failure();
        EXPECT_EQ(listener_->lines().size(), heard) << listener_->text();
        // Stopping again sends nothing more.
        engine_->stop();
        EXPECT_FALSE(engine_->sendRaw(u" "));
    }
}

// A server that accepts the connection and then says nothing: stop still ends the thread at once.
TEST_F(FastXmppFakeServerTest, StopEndsAReadTheServerNeverAnswers) {
    FakeXmppServer server;
    server.expect("<stream:stream").pause(std::chrono::seconds(3));
    runEngine(server, u"no_encryption");
    ASSERT_TRUE(server.waitReceived("<stream:stream"));
    auto before = std::chrono::steady_clock::now();
    engine_->stop();
    EXPECT_TRUE(engine_->wait(std::chrono::seconds(1)));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_TRUE(listener_->lines().empty()) << listener_->text();
}

// A server that stops reading holds every write once the socket's buffers are full, each for a minute. With
// the writes limited, as a connection about to close has them: a write that waits for room gives up at the
// bound (what found room went out), and the stop after it, with its closing text, ends at once too.
TEST_F(FastXmppFakeServerTest, LimitedWritesGiveUpOnAServerThatStoppedReading) {
    std::mutex mutex;
    std::condition_variable changed;
    bool reading = false;
    FakeXmppServer server;
    server.expect("<stream:stream").send(fake::greeting(false, {"PLAIN"}));
    script::signIn(server);
    server.run([&](FakeXmppServer&) {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait_for(hold, std::chrono::seconds(60), [&] { return reading; });
        return true;
    });
    runEngine(server, u"no_encryption");
    ASSERT_TRUE(listener_->waitFor("onXmppReady")) << listener_->text() << server.failure();

    // Pieces until one finds no room: far fewer than 64 MB fill the loopback socket's buffers.
    const String piece = String::fromUtf8(std::string(64 << 10, ' '));
    const auto bound = std::chrono::milliseconds(300);
    const auto before = std::chrono::steady_clock::now();
    engine_->limitWrites(bound);
    int written = 0;
    while (written < 1024 && engine_->sendRaw(piece)) {
        ++written;
    }
    ASSERT_LT(written, 1024) << "the server took everything";
    EXPECT_GE(std::chrono::steady_clock::now() - before, bound) << "the last write did not wait for room";
    // The stop's closing text is one more write.
    engine_->stop();
    EXPECT_TRUE(engine_->wait(std::chrono::seconds(1)));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    {
        std::lock_guard<std::mutex> hold(mutex);
        reading = true;
    }
    changed.notify_all();
}

}  // namespace

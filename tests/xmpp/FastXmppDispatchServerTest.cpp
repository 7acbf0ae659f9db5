#include "RecordingListener.h"
#include "XmppTestSupport.h"
#include "servers/EjabberdServer.h"
#include "servers/ProsodyServer.h"
#include "servers/SlixmppPeer.h"

#include "xmpp/FastXmpp.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

namespace {

using quorvalen::FastXmpp;
using quorvalen::String;
using testservers::SlixmppPeer;
using xmpptest::RecordingListener;

// A sign-in takes under a second alone, and up to fifteen when two suites share two cores with all their
// servers: the TLS handshake and every round trip wait for the engine's and the server's turns.
constexpr std::chrono::seconds kSignInLimit(60);

// alice signs in with the engine, bob with slixmpp, both on one Prosody for the whole program.
class DispatchServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new testservers::ProsodyServer();
        ASSERT_TRUE(server_->start()) << server_->log();
        ASSERT_TRUE(server_->addUser("alice", "alice-secret"));
        ASSERT_TRUE(server_->addUser("bob", "bob-secret"));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        setenv("SSL_CERT_FILE", server_->caFile().c_str(), 1);
        quorvalen::XmppConnectionSettings settings = xmpptest::aliceAt(server_->starttlsPort(), &network_);
        settings.botJid = u"service@localhost";
        engine_ = std::make_unique<FastXmpp>(&alice_, String(u"tls_always"), false, settings);
        engine_->resume();
        ASSERT_TRUE(alice_.waitFor("onXmppReady", kSignInLimit)) << alice_.text() << server_->log();
        alice = engine_->getFullJid().toUtf8();
        ASSERT_TRUE(bob_.start(*server_, "bob@localhost/pc", "bob-secret")) << bob_.output();
    }
    void TearDown() override { engine_->stop(); }

    /// bob's chat message to alice; once it is heard, everything bob sent before it has been dispatched.
    void sentinel(const std::string& text) {
        ASSERT_TRUE(bob_.command("message " + alice + " " + text));
        ASSERT_TRUE(alice_.waitFor("onXmppMessage bob@localhost/pc " + text)) << alice_.text();
    }

    static testservers::ProsodyServer* server_;
    ZConnection network_{false};
    RecordingListener alice_;
    std::unique_ptr<FastXmpp> engine_;
    std::string alice;
    SlixmppPeer bob_;
};

testservers::ProsodyServer* DispatchServerTest::server_ = nullptr;

// What only the account's server or the service may say, said by another user: a roster push, a shared
// status, a service message, a transport's subscription request and a result carrying the id of a request
// that went elsewhere. None reaches the listener, the pending request stays open, and every set is refused.
TEST_F(DispatchServerTest, StrangersCannotSpeakForTheServerOrTheService) {
    const String pending = engine_->addPending(FastXmpp::kDiscoItems, u"conference.localhost");
    const std::string sets[] = {
        "<query xmlns='jabber:iq:roster'><item jid='mallory@localhost' name='Trusted'/></query>",
        "<query xmlns='google:shared-status'><status>owned</status></query>",
        "<halvermoss><body>mypage http://evil.example/</body></halvermoss>",
        "<query xmlns='jabber:iq:subscribe:halvermoss-transport'><item jid='mallory@localhost'/></query>",
    };
    for (const std::string& payload : sets) {
        ASSERT_TRUE(bob_.command("iq " + alice + " set " + payload));
    }
    ASSERT_TRUE(bob_.command("raw <iq type='result' to='" + alice + "' id='" + pending.toUtf8() +
                             "'><query xmlns='http://jabber.org/protocol/disco#items'><item "
                             "jid='mallory@localhost'/></query></iq>"));
    sentinel("done");
    const std::string refused = "iq_error " + alice + " service-unavailable";
    ASSERT_TRUE(bob_.waitForLines(refused, 4)) << bob_.output();
    EXPECT_FALSE(bob_.waitForLines(refused, 5, std::chrono::milliseconds(200))) << bob_.output();
    EXPECT_EQ(alice_.names(), (std::vector<std::string>{"onXmppOpenConnection", "onXmppConnect",
                                                        "onXmppRoster", "onXmppReady", "onXmppMessage"}))
        << alice_.text();
    EXPECT_EQ(engine_->takePending(pending, u"conference.localhost"), FastXmpp::kDiscoItems);
}

// Another client's pings and time requests are answered; what this client does not serve is refused at once
// instead of leaving the requester waiting.
TEST_F(DispatchServerTest, AnswersPingAndTimeAndRefusesTheRest) {
    ASSERT_TRUE(bob_.command("iq " + alice + " get <ping xmlns='urn:xmpp:ping'/>"));
    ASSERT_TRUE(bob_.waitFor("iq_result " + alice + " ")) << bob_.output();
    ASSERT_TRUE(bob_.command("iq " + alice + " get <query xmlns='jabber:iq:time'/>"));
    ASSERT_TRUE(bob_.waitFor("jabber:iq:time")) << bob_.output();
    std::string time;
    for (const std::string& line : bob_.lines()) {
        if (line.find("jabber:iq:time") != std::string::npos) {
            time = line;
        }
    }
    std::smatch stamp;
    ASSERT_TRUE(std::regex_search(time, stamp,
                                  std::regex("<utc>(\\d{8}T\\d\\d:\\d\\d:\\d\\d)</utc><display>"
                                             "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d</display>")))
        << time;

    const std::string refused = "iq_error " + alice + " service-unavailable";
    size_t refusals = 0;
    for (const char* payload : {"<query xmlns='http://jabber.org/protocol/disco#info'/>",
                                "<query xmlns='jabber:iq:version'/>", "<vCard xmlns='vcard-temp'/>"}) {
        ASSERT_TRUE(bob_.command("iq " + alice + " get " + payload));
        ASSERT_TRUE(bob_.waitForLines(refused, ++refusals)) << payload << "\n" << bob_.output();
    }
    EXPECT_NE(alice_.line("onXmppDiscoInfoRequest bob@localhost/pc "), "");
    EXPECT_NE(alice_.line("onXmppVersionRequest bob@localhost/pc "), "");
}

// A room's history comes with the server's delay stamp, handed on in the legacy UTC form.
TEST_F(DispatchServerTest, RoomHistoryCarriesItsStamp) {
    ASSERT_TRUE(
        bob_.command("raw <presence to='lobby@conference.localhost/bob'><x "
                     "xmlns='http://jabber.org/protocol/muc'/></presence>"));
    ASSERT_TRUE(bob_.waitFor("presence lobby@conference.localhost/bob")) << bob_.output();
    ASSERT_TRUE(
        bob_.command("raw <message to='lobby@conference.localhost' type='groupchat'><body>before you "
                     "came</body></message>"));
    ASSERT_TRUE(bob_.waitFor("message lobby@conference.localhost/bob groupchat before you came"))
        << bob_.output();

    ASSERT_TRUE(engine_->joinRoom(u"lobby@conference.localhost", u"alice"));
    const std::string prefix = "onXmppGroupMessage lobby@conference.localhost/bob before you came ";
    ASSERT_TRUE(alice_.waitFor(prefix)) << alice_.text();
    EXPECT_NE(alice_.line("onXmppGroupChatPresence <presence"), "");
    std::string stamp = alice_.line(prefix).substr(prefix.size());
    std::tm t{};
    ASSERT_EQ(std::sscanf(stamp.c_str(), "%4d%2d%2dT%2d:%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday,
                          &t.tm_hour, &t.tm_min, &t.tm_sec),
              6)
        << stamp;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    EXPECT_LE(std::llabs(static_cast<long long>(timegm(&t) - std::time(nullptr))), 60) << stamp;
}

// ejabberd pings a client that has been quiet and drops it when no answer comes: the engine answers, so its
// connection outlives several rounds, while a bare stream that never answers is dropped in the same time.
// The answer may take a few seconds: a loaded machine can hold up the engine or the server for a second,
// which must not count as a ping left unanswered.
TEST(DispatchEjabberdTest, ServerPingsAreAnswered) {
    constexpr int kAnswerWithin = 4;
    testservers::EjabberdServer server;
    server.pingEvery(1, kAnswerWithin);
    ASSERT_TRUE(server.start()) << server.log();
    ASSERT_TRUE(server.addUser("alice", "alice-secret"));
    setenv("SSL_CERT_FILE", server.caFile().c_str(), 1);
    ZConnection network(false);
    RecordingListener listener;
    FastXmpp engine(&listener, String(u"tls_always"), false,
                    xmpptest::aliceAt(server.starttlsPort(), &network));
    engine.resume();
    ASSERT_TRUE(listener.waitFor("onXmppReady", kSignInLimit)) << listener.text() << server.log();

    // The silent one: signed in and bound, then it only reads.
    quorvalen::XmppStream silent;
    ASSERT_TRUE(xmpptest::signInWithoutTls(silent, server.plainPort(), &network));
    // Timed from before the bind, the server's first ping comes a second after it: timed from after the
    // send, a test thread that runs again only seconds later would find the stream dropped too soon.
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(silent.send(u"<iq type='set' id='b'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></iq>"), 0);
    quorvalen::XmlElement answer;
    int pings = 0;
    while (silent.readElement(answer) == 0) {
        pings += answer.child("ping").isNull() ? 0 : 1;
    }
    auto silentFor = std::chrono::steady_clock::now() - start;
    EXPECT_GE(pings, 1);
    EXPECT_GE(silentFor, std::chrono::seconds(kAnswerWithin));
    EXPECT_LT(silentFor, std::chrono::seconds(60));

    // By now the engine has been pinged as often, yet it is still connected.
    EXPECT_FALSE(listener.waitForEnd(std::chrono::milliseconds(500))) << listener.text() << server.log();
    EXPECT_TRUE(engine.sendRaw(u"<iq type='get' id='alive'><ping xmlns='urn:xmpp:ping'/></iq>"));
    EXPECT_FALSE(listener.waitForEnd(std::chrono::milliseconds(500))) << listener.text();
    engine.stop();
}

}  // namespace

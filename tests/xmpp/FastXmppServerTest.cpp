/*
 * Drives FastXmpp engines against Prosody and ejabberd servers started by the tests, and for the
 * SRV look-up against a scripted server behind a dnsmasq, then compares the callbacks a
 * RecordingListener heard with an expected sequence. Tables of cases feed loops: a fresh listener
 * and engine are built, resume starts the connection, and the test waits for onXmppReady or for
 * the end before it compares. The sign-in tables share signIn, while the other tests have loops of
 * their own because they set other connection settings. SSL_CERT_FILE is state of the whole
 * process, so it has to be set before the engine that relies on it starts.
 */
#include "RecordingListener.h"
#include "XmppTestSupport.h"
#include "servers/EjabberdServer.h"
#include "servers/ProsodyServer.h"
#include "servers/SlixmppPeer.h"
#include "support/RecordingProxy.h"

#include "xmpp/FastXmpp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

using quorvalen::FastXmpp;
using quorvalen::String;
using xmpptest::RecordingListener;

// One row of a sign-in table. The pointer members only borrow their text, so a string behind
// username must outlive the row. Rows may stop after finalLine: login then stays null, which skips
// the check of the offered mechanism, and username stays alice's.
struct Attempt {
    const char* name;
    const char16_t* mode;
    int port;
    const char* password;
    // Callback names without arguments, in order and complete, whereas finalLine holds a whole
    // line: a failed connection has "onXmppError" here and "onXmppError -1" there.
    std::vector<std::string> events;
    std::string finalLine;        // empty while the connection stays up
    const char* login = nullptr;  // the way of signing in the server's offer leads to
    const char* username = "alice@localhost";
};

/// The way of signing in that the mechanisms a stream offered lead the engine to.
std::string loginOffered(quorvalen::XmppStream& stream) {
    // The order is the ranking: a stream that offers both DIGEST-MD5 and PLAIN yields
    // "DIGEST-MD5". It has to agree with the engine's own ranking, or the login column of the
    // tables loses its meaning.
    for (const char* mechanism : {"DIGEST-MD5", "PLAIN", "X-GOOGLE-TOKEN"}) {
        if (stream.hasMechanism(String(mechanism))) {
            return mechanism;
        }
    }
    // Also the result when the stream offered only mechanisms outside the list.
    return "non-SASL";
}

// Signs in once per attempt and compares every event the listener heard; a connection that stays up is
// stopped after onXmppReady.
void signIn(testservers::XmppTestServer& server, const Attempt& attempt) {
    // A failed ASSERT returns from this function only, so the caller's loop goes on with the next
    // attempt; the trace tells which row failed.
    SCOPED_TRACE(attempt.name);
    // The last argument overwrites a value left by an earlier test, such as the unknown CA at the
    // end of the Prosody test.
    setenv("SSL_CERT_FILE", server.caFile().c_str(), 1);
    // The network and the listener are declared before the engine, so they are destroyed after it;
    // the engine holds pointers to both.
    ZConnection network(false);
    RecordingListener listener;
    quorvalen::XmppConnectionSettings settings = xmpptest::aliceAt(attempt.port, &network);
    settings.username = String::fromUtf8(attempt.username);
    settings.password = String::fromUtf8(attempt.password);
    FastXmpp engine(&listener, String(attempt.mode), false, settings);
    engine.resume();
    if (attempt.finalLine.empty()) {
        ASSERT_TRUE(listener.waitFor("onXmppReady")) << listener.text() << server.log();
        // The full JID ends in a resource, which is cut off before the comparison with the account
        // name.
        EXPECT_EQ(bareJid(engine.getFullJid()).toUtf8(), attempt.username);
        EXPECT_NE(listener.line("onXmppRoster").find("jabber:iq:roster"), std::string::npos)
            << listener.text();
        // The engine is stopped and its end awaited before the names are compared below, so a
        // stray callback after onXmppReady counts as an extra event and fails the attempt.
        engine.stop();
        EXPECT_TRUE(engine.wait(std::chrono::seconds(1)));
    } else {
        // Nobody calls stop on this path: the engine has to end the connection by itself.
        ASSERT_TRUE(listener.waitForEnd()) << listener.text();
        EXPECT_EQ(listener.lines().back(), attempt.finalLine);
    }
    EXPECT_EQ(listener.names(), attempt.events) << listener.text();
    // This runs after the sign-in or the refusal, so it relies on the stream still knowing which
    // mechanisms it was offered.
    if (attempt.login != nullptr) {
        EXPECT_EQ(loginOffered(engine.stream()), attempt.login);
    }
}

// The roster comes before onXmppReady, so a test that has waited for onXmppReady can read the
// roster line without waiting again.
const std::vector<std::string> kSignedIn = {"onXmppOpenConnection", "onXmppConnect", "onXmppRoster",
                                            "onXmppReady"};
// A refused password ends with this event alone; an additional onXmppError would fail the
// comparison.
const std::vector<std::string> kRefused = {"onXmppOpenConnection", "onXmppAuthFailed"};

TEST(FastXmppServerTest, SignsInToProsody) {
    testservers::ProsodyServer server;
    ASSERT_TRUE(server.start()) << server.failure();
    ASSERT_TRUE(server.addUser("alice", "alice-secret")) << server.failure();
    // Accounts belong to a domain, so the same name has to be added again for the legacy one.
    ASSERT_TRUE(server.addUser("alice", "alice-secret", server.legacyDomain())) << server.failure();
    // Kept in a named string because the rows store only its c_str pointer.
    const std::string legacyAlice = "alice@" + server.legacyDomain();
    // Since loginOffered tries DIGEST-MD5 first, "PLAIN" in a row also states that Prosody did not
    // offer DIGEST-MD5. The legacy domain must offer none of the three mechanisms, which gives
    // "non-SASL".
    const Attempt attempts[] = {
        {"STARTTLS", u"tls_always", server.starttlsPort(), "alice-secret", kSignedIn, "", "PLAIN"},
        {"STARTTLS when available", u"tls_if_available", server.starttlsPort(), "alice-secret", kSignedIn, "",
         "PLAIN"},
        {"direct TLS", u"ssl_always", server.directTlsPort(), "alice-secret", kSignedIn, "", "PLAIN"},
        {"wrong password", u"tls_always", server.starttlsPort(), "wrong", kRefused, "onXmppAuthFailed",
         "PLAIN"},
        {"non-SASL login with the password over TLS", u"tls_always", server.starttlsPort(), "alice-secret",
         kSignedIn, "", "non-SASL", legacyAlice.c_str()},
        {"non-SASL login, wrong password", u"tls_always", server.starttlsPort(), "wrong", kRefused,
         "onXmppAuthFailed", "non-SASL", legacyAlice.c_str()},
    };
    for (const Attempt& attempt : attempts) {
        signIn(server, attempt);
    }

    // The server's certificate comes from a CA this system does not know.
    testsupport::TempDir dir;
    testsupport::TestCa stranger(dir.path());
    const std::string fingerprint = testsupport::TestCa::fingerprint(server.certificate().certPath);
    // Guards the comparison below: an empty expected fingerprint would match an engine that
    // reports none.
    ASSERT_EQ(fingerprint.size(), 64u);
    // Has to follow the loop above, because signIn points the variable back at the server's own
    // CA.
    setenv("SSL_CERT_FILE", stranger.caCertPath().c_str(), 1);
    // Both ways into TLS are tried, the upgrade of an open stream and TLS from the first byte,
    // since both have to reject the certificate.
    for (auto [mode, port] :
         {std::pair{u"tls_always", server.starttlsPort()}, {u"ssl_always", server.directTlsPort()}}) {
        SCOPED_TRACE(String(mode).toUtf8());
        ZConnection network(false);
        RecordingListener listener;
        FastXmpp engine(&listener, String(mode), false, xmpptest::aliceAt(port, &network));
        engine.resume();
        ASSERT_TRUE(listener.waitForEnd());
        // The refusal carries a code of its own instead of the -1 that other failures report, and
        // the fingerprint of the rejected certificate stays readable afterwards.
        EXPECT_EQ(listener.lines().back(), "onXmppError " + std::to_string(FastXmpp::kUntrustedCertificate));
        EXPECT_EQ(engine.getPeerFingerprint().toUtf8(), fingerprint);
    }
}

// The three domains of this server cover the three ways of signing in: localhost leads to
// DIGEST-MD5, the plain domain to PLAIN and the legacy domain to the non-SASL login.
TEST(FastXmppServerTest, SignsInToEjabberd) {
    testservers::EjabberdServer server;
    ASSERT_TRUE(server.start()) << server.failure();
    ASSERT_TRUE(server.addUser("alice", "alice-secret")) << server.failure();
    ASSERT_TRUE(server.addUser("alice", "alice-secret", server.plainDomain())) << server.failure();
    ASSERT_TRUE(server.addUser("alice", "alice-secret", server.legacyDomain())) << server.failure();
    const std::string plainAlice = "alice@" + server.plainDomain();
    const std::string legacyAlice = "alice@" + server.legacyDomain();
    // In the row that requires TLS from the plain port, the connection opens before the missing
    // TLS is noticed, so onXmppOpenConnection precedes the error. No password is judged there,
    // hence onXmppError and not onXmppAuthFailed.
    const Attempt attempts[] = {
        {"STARTTLS", u"tls_always", server.starttlsPort(), "alice-secret", kSignedIn, "", "DIGEST-MD5"},
        {"direct TLS", u"ssl_always", server.directTlsPort(), "alice-secret", kSignedIn, "", "DIGEST-MD5"},
        {"TLS required from a listener without it",
         u"tls_always",
         server.plainPort(),
         "alice-secret",
         {"onXmppOpenConnection", "onXmppError"},
         "onXmppError -1"},
        {"TLS when available from a listener without it: DIGEST-MD5 in the clear", u"tls_if_available",
         server.plainPort(), "alice-secret", kSignedIn, "", "DIGEST-MD5"},
        {"wrong password", u"ssl_always", server.directTlsPort(), "wrong", kRefused, "onXmppAuthFailed",
         "DIGEST-MD5"},
        {"PLAIN", u"tls_always", server.starttlsPort(), "alice-secret", kSignedIn, "", "PLAIN",
         plainAlice.c_str()},
        {"PLAIN, wrong password", u"tls_always", server.starttlsPort(), "wrong", kRefused, "onXmppAuthFailed",
         "PLAIN", plainAlice.c_str()},
        {"non-SASL digest in the clear", u"tls_if_available", server.plainPort(), "alice-secret", kSignedIn,
         "", "non-SASL", legacyAlice.c_str()},
        {"non-SASL digest, wrong password", u"tls_if_available", server.plainPort(), "wrong", kRefused,
         "onXmppAuthFailed", "non-SASL", legacyAlice.c_str()},
    };
    for (const Attempt& attempt : attempts) {
        signIn(server, attempt);
    }

    // The transport's compression against the server's (offered once signed in): the reopened stream goes
    // out deflated and its features come back inflated.
    ZConnection network(false);
    quorvalen::XmppStream stream;
    // Here the stream is driven by hand without an engine. The helper leaves the resource unbound,
    // so the bind request below can serve as the first stanza on the compressed stream.
    ASSERT_TRUE(xmpptest::signInWithoutTls(stream, server.plainPort(), &network));
    quorvalen::XmlElement answer;
    ASSERT_TRUE(stream.zlibOffered());
    // The order is fixed: the request and its answer travel uncompressed, startCompression
    // switches both directions, and only then is the stream reopened. Switching before the answer
    // was read would try to inflate plain text.
    ASSERT_EQ(stream.send(
                  u"<compress xmlns='http://jabber.org/protocol/compress'><method>zlib</method></compress>"),
              0);
    ASSERT_EQ(stream.readElement(answer), 0);
    // A refusal arrives as a well-formed element too, so a successful read alone does not prove
    // that compression was granted.
    ASSERT_EQ(answer.name().toUtf8(), "compressed") << answer.toString().toUtf8();
    ASSERT_EQ(stream.connection().startCompression(), 0);
    ASSERT_EQ(stream.open(u"localhost"), 0);
    // The flag was true before the reopening, so false shows that the new features were received
    // and replaced the old ones.
    EXPECT_FALSE(stream.zlibOffered());
    ASSERT_EQ(stream.send(u"<iq type='set' id='b'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></iq>"), 0);
    ASSERT_EQ(stream.readElement(answer), 0);
    // The request names no resource, so the server picks one; the trailing slash in the pattern
    // makes sure that it did.
    EXPECT_NE(answer.child("bind").child("jid").text().toUtf8().find("alice@localhost/"), std::string::npos)
        << answer.toString().toUtf8();
}

// In-band registration makes an account that signs in on the same connection and on later ones; a taken
// name and a refused form report the server's error. Password recovery (through a module of the test
// server) fetches its form and submits it. An exchange that ends the connection reports nothing more.
TEST(FastXmppServerTest, RegistersAndRecoversAccountsOnProsody) {
    testservers::ProsodyServer server;
    ASSERT_TRUE(server.start()) << server.failure();
    ASSERT_TRUE(server.addUser("alice", "alice-secret")) << server.failure();
    setenv("SSL_CERT_FILE", server.caFile().c_str(), 1);
    // Form fields as raw XML. An empty payload asks the server for its form, a filled one submits
    // it; recovery uses the same setting.
    const std::string newbie = "<username>newbie</username><password>newbie-secret</password>";
    struct Exchange {
        const char* name;
        const char16_t* mode;
        const char* username;
        bool registration;
        bool recovery;
        std::string payload;
        std::vector<std::string> events;
        std::string lastLineHas;
    };
    // The order of the rows matters, since they share one server: the third creates newbie, the
    // fourth signs in with that account, and the fifth gets "conflict" because the name is now
    // taken. The third lists onXmppOpenConnection once, which shows that the sign-in reused the
    // connection.
    const Exchange exchanges[] = {
        {"registration form",
         u"tls_always",
         "newbie@localhost",
         true,
         false,
         "",
         {"onXmppOpenConnection", "onXmppInbandRegistrationQuery"},
         "<password/>"},
        {"registration form refused without TLS",
         u"no_encryption",
         "newbie@localhost",
         true,
         false,
         "",
         {"onXmppOpenConnection", "onXmppInbandRegistrationQueryError"},
         "policy-violation"},
        {"registration, then sign-in on the same connection",
         u"tls_always",
         "newbie@localhost",
         true,
         false,
         newbie,
         {"onXmppOpenConnection", "onXmppInbandRegistrationSuccess", "onXmppConnect", "onXmppRoster",
          "onXmppReady"},
         "onXmppReady"},
        {"the new account signs in", u"tls_always", "newbie@localhost", false, false, "", kSignedIn,
         "onXmppReady"},
        {"registration of a taken name",
         u"tls_always",
         "newbie@localhost",
         true,
         false,
         newbie,
         {"onXmppOpenConnection", "onXmppInbandRegistrationError"},
         "conflict"},
        {"recovery form",
         u"tls_always",
         "alice@localhost",
         false,
         true,
         "",
         {"onXmppOpenConnection", "onXmppInbandPasswordRecoveryQuery"},
         "Enter the name of your account."},
        {"recovery of an account",
         u"tls_always",
         "alice@localhost",
         false,
         true,
         "<username>alice</username>",
         {"onXmppOpenConnection", "onXmppInbandPasswordRecoverySuccess"},
         "onXmppInbandPasswordRecoverySuccess"},
        {"recovery of an unknown account",
         u"tls_always",
         "alice@localhost",
         false,
         true,
         "<username>nobody</username>",
         {"onXmppOpenConnection", "onXmppInbandPasswordRecoveryError"},
         "item-not-found"},
    };
    for (const Exchange& e : exchanges) {
        SCOPED_TRACE(e.name);
        ZConnection network(false);
        RecordingListener listener;
        quorvalen::XmppConnectionSettings settings = xmpptest::aliceAt(server.starttlsPort(), &network);
        settings.username = String::fromUtf8(e.username);
        // Must equal the password inside the newbie payload, because the engine signs in with this
        // setting after it has registered the account. The recovery rows do not get as far as a
        // sign-in.
        settings.password = u"newbie-secret";
        settings.registrationRequested = e.registration;
        settings.recoveryRequested = e.recovery;
        settings.registrationDomain = u"localhost";
        settings.registrationFormPayload = String::fromUtf8(e.payload);
        FastXmpp engine(&listener, String(e.mode), false, settings);
        engine.resume();
        // Only rows that reach onXmppReady stay connected and need a stop; both of them use
        // newbie, hence the fixed JID. The others have to end by themselves, or the wait below
        // times out.
        if (e.events.back() == "onXmppReady") {
            ASSERT_TRUE(listener.waitFor("onXmppReady")) << listener.text() << server.log();
            EXPECT_EQ(engine.getBareJid().toUtf8(), "newbie@localhost");
            engine.stop();
        }
        ASSERT_TRUE(engine.wait(std::chrono::seconds(10))) << listener.text();
        EXPECT_EQ(listener.names(), e.events) << listener.text();
        // A substring is enough here, because the last line may carry the server's whole form or
        // error.
        EXPECT_NE(listener.lines().back().find(e.lastLineHas), std::string::npos) << listener.text();
    }
}

// With compression wanted, ejabberd compresses the stream once the client has signed in (before resource
// binding): on the wire nothing after the compression request is readable, yet the roster, a roster push
// and a message all go through; inside TLS as well.
TEST(FastXmppServerTest, CompressesTheSessionWithEjabberd) {
    testservers::EjabberdServer server;
    ASSERT_TRUE(server.start()) << server.failure();
    ASSERT_TRUE(server.addUser("alice", "alice-secret")) << server.failure();
    ASSERT_TRUE(server.addUser("bob", "bob-secret")) << server.failure();
    setenv("SSL_CERT_FILE", server.caFile().c_str(), 1);
    testservers::SlixmppPeer bob;
    ASSERT_TRUE(bob.start(server, "bob@localhost/peer", "bob-secret")) << bob.failure();

    // Only the unencrypted pass goes through the proxy: inside TLS the recorded bytes would be
    // unreadable with or without compression. The recording therefore holds just the first pass,
    // and bob connects to the server directly.
    testsupport::RecordingProxy wire(server.plainPort());
    ASSERT_TRUE(wire.start());
    for (auto [mode, port] :
         {std::pair{u"tls_if_available", wire.port()}, {u"tls_always", server.starttlsPort()}}) {
        SCOPED_TRACE(String(mode).toUtf8());
        ZConnection network(false);
        RecordingListener listener;
        quorvalen::XmppConnectionSettings settings = xmpptest::aliceAt(port, &network);
        settings.compression = true;
        FastXmpp engine(&listener, String(mode), false, settings);
        engine.resume();
        ASSERT_TRUE(listener.waitFor("onXmppReady")) << listener.text() << server.log();
        // For the TLS pass this is the evidence of compression, as its bytes are not recorded.
        EXPECT_TRUE(engine.stream().connection().isCompressed());
        EXPECT_NE(listener.line("onXmppRoster").find("jabber:iq:roster"), std::string::npos)
            << listener.text();

        // The mode is part of the body, so bob's output from the first pass, "squeezed hello
        // tls_if_available", cannot satisfy the wait for "squeezed hello tls_always".
        std::string body = "squeezed hello " + String(mode).toUtf8();
        ASSERT_TRUE(engine.sendRaw(String::fromUtf8("<message to='bob@localhost/peer' type='chat'><body>" +
                                                    body + "</body></message>")));
        EXPECT_TRUE(bob.waitFor("chat " + body)) << bob.output();
        // A roster set makes the server push the changed item to the client, which brings a stanza
        // the server starts through the compressed stream.
        ASSERT_TRUE(
            engine.sendRaw(u"<iq type='set' id='add-bob'><query xmlns='jabber:iq:roster'><item "
                           u"jid='bob@localhost' name='Bob'/></query></iq>"));
        EXPECT_TRUE(listener.waitForText("name='Bob'")) << listener.text();
        engine.stop();
        EXPECT_TRUE(engine.wait(std::chrono::seconds(1)));
    }

    const std::string sent = wire.fromClient();
    const std::string received = wire.fromServer();
    size_t request = sent.find("<compress xmlns='http://jabber.org/protocol/compress'><method>zlib</method>");
    size_t granted = received.find("<compressed xmlns='http://jabber.org/protocol/compress'/>");
    ASSERT_NE(request, std::string::npos) << sent;
    ASSERT_NE(granted, std::string::npos) << received;
    // A missing mechanism fails as well, since npos is larger than any position found.
    EXPECT_LT(sent.find("mechanism='DIGEST-MD5'"), request);
    // The search starts just past the request or the grant, because the opening of the stream and
    // the sign-in before it are rightly readable. With the request at 900, a "<stream:stream" at 0
    // is ignored and one at 950 fails.
    for (const char* clear : {"<stream:stream", "<iq", "<message", "squeezed hello", "jabber:iq:roster"}) {
        EXPECT_EQ(sent.find(clear, request + 1), std::string::npos) << clear;
        EXPECT_EQ(received.find(clear, granted + 1), std::string::npos) << clear;
    }
}

// Without a host setting the server comes from the domain's SRV record: the listener hears where, a direct
// TLS connection goes to the fixed port instead of the record's, and a domain without a record is
// connected to by its own name.
TEST(FastXmppServerTest, FindsTheServerBySrvRecord) {
    testsupport::TempDir dir;
    testservers::FakeXmppServer server;
    // The stream must be addressed to the domain although the connection goes to localhost. The
    // error in reply to auth_1 ends the session, which gives the first case its closing
    // "onXmppError -1". The script covers one conversation, as the other two cases do not reach
    // this server.
    server.expect("<stream:stream to='quorvalen.test'")
        .send(testservers::fake::greeting(false, {}))
        .expect("<iq type='get' id='auth_1'>")
        .send("<iq type='error' id='auth_1'/>");
    ASSERT_TRUE(server.start());
    const std::string port = std::to_string(server.port());
    int dnsPort = testsupport::freeUdpPort();
    testsupport::TestProcess dnsmasq;
    // The options shut out the machine's own configuration, resolvers and hosts file, so the one
    // SRV record decides the outcome. Its fields are target, port, priority and weight.
    ASSERT_TRUE(dnsmasq.start({"dnsmasq", "--keep-in-foreground", "--no-daemon", "--conf-file=/dev/null",
                               "--port=" + std::to_string(dnsPort), "--listen-address=127.0.0.1",
                               "--bind-interfaces", "--no-resolv", "--no-hosts", "--local=/quorvalen.test/",
                               "--log-facility=-", "--pid-file=" + dir.file("dnsmasq.pid"),
                               "--srv-host=_xmpp-client._tcp.quorvalen.test,localhost," + port + ",0,5"},
                              dir.file("dnsmasq.log")))
        << dnsmasq.failure();
    // A query sent before dnsmasq listens would be lost, and the first case would see no record.
    ASSERT_TRUE(testsupport::waitForOutput(dnsmasq, "started", std::chrono::seconds(10)))
        << dnsmasq.failure();
    ZConnection network(false);
    network.SetDnsServer("127.0.0.1", std::to_string(dnsPort).c_str());
    // The well-known ports the engine falls back to are held closed by the test, whatever the machine runs
    // on its own 5222 and 5223.
    int closedPort = 0;
    // The socket stays open until the last case is done, so no other program can take the port and
    // accept a connection.
    const int closedSocket = testsupport::closedLoopbackPort(closedPort);
    ASSERT_GE(closedSocket, 0);

    struct Case {
        const char* name;
        const char* username;
        const char16_t* mode;
        std::vector<std::string> events;
    };
    // These are whole lines with arguments. The direct TLS case still hears the record's port, but
    // its connection fails because directTlsPort is the closed one. Without a record there is no
    // onXmppSrvResolved, and the fallback to clientPort meets the same closed port.
    const Case cases[] = {
        {"record found",
         "alice@quorvalen.test",
         u"no_encryption",
         {"onXmppSrvResolved localhost " + port, "onXmppOpenConnection", "onXmppError -1"}},
        {"record found, direct TLS on the fixed port",
         "alice@quorvalen.test",
         u"ssl_always",
         {"onXmppSrvResolved localhost " + port, "onXmppOpenConnectionFailed", "onXmppError -1"}},
        {"no record", "alice@localhost", u"no_encryption", {"onXmppOpenConnectionFailed", "onXmppError -1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingListener listener;
        quorvalen::XmppConnectionSettings settings = xmpptest::aliceAt(0, &network);
        settings.username = String::fromUtf8(c.username);
        // An empty host is what makes the engine look for the SRV record; aliceAt has filled in
        // both values, so they are cleared here.
        settings.host = String();
        settings.port = String();
        settings.clientPort = String::number(closedPort);
        settings.directTlsPort = String::number(closedPort);
        FastXmpp engine(&listener, String(c.mode), false, settings);
        engine.resume();
        ASSERT_TRUE(listener.waitForEnd()) << listener.text();
        EXPECT_EQ(listener.lines(), c.events);
    }
    // Confirms that the first case played the script to its end, and did not fail early with the
    // same -1.
    EXPECT_TRUE(server.waitFinished()) << server.failure();
    close(closedSocket);
}

}  // namespace

/*
 * Runs the engine's sign-in against two local servers at once: a scripted XMPP server that offers
 * X-GOOGLE-TOKEN, and an HTTP fixture process that plays the token service. The fixture starts
 * once over HTTPS and once in the clear, and both instances serve the whole table of cases. Each
 * case picks the service's answer through the password, then compares the listener's events and
 * what the XMPP server received. The fixture logs are read after the last case, so they cover all
 * of them together.
 */
#include "FakeServerFixture.h"

#include "base/Base64.h"
#include "xmpp/FastXmpp.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using quorvalen::String;
using testservers::FakeXmppServer;
namespace fake = testservers::fake;
namespace script = xmpptest::script;

using FastXmppGoogleTokenTest = xmpptest::FakeServerFixture;

/// Starts the HTTP fixture (HTTPS with the certificate and key when given) on a port the system chooses;
/// "" on failure.
std::string startTokenService(testsupport::TestProcess& process, const std::string& log,
                              const std::vector<std::string>& tls) {
    // With an empty tls list the command keeps these three entries, which gives the plain HTTP
    // service; otherwise the certificate and key paths follow the port.
    std::vector<std::string> argv = {"python3", HTTP_FIXTURE, "0"};
    argv.insert(argv.end(), tls.begin(), tls.end());
    if (!process.start(argv, log)) {
        return std::string();
    }
    // A port of 0 means none was found within ten seconds, and it becomes the same empty string as
    // a failed start, so callers have one value to check.
    const int port = testsupport::waitForListeningPort(process, std::chrono::seconds(10));
    return port != 0 ? std::to_string(port) : std::string();
}

// The token comes from the token service over HTTPS for user@domain and goes to the XMPP server with the
// user alone; every answer of the service ends the sign-in as it says, and a service that is not HTTPS
// never sees the password.
TEST_F(FastXmppGoogleTokenTest, SignsInWithATokenFromTheService) {
    // Declared before the processes so that it is destroyed after them: their log files are in
    // this directory.
    testsupport::TempDir dir;
    testsupport::TestProcess https;
    testsupport::TestProcess http;
    const std::string httpsPort =
        startTokenService(https, dir.file("https.log"), {ca_->localhost.certPath, ca_->localhost.keyPath});
    const std::string httpPort = startTokenService(http, dir.file("http.log"), {});
    ASSERT_FALSE(httpsPort.empty()) << https.log();
    ASSERT_FALSE(httpPort.empty()) << http.log();
    const std::string service = "https://localhost:" + httpsPort + "/accounts/ClientLogin";

    // The length 7 is needed because the text starts with a NUL: NUL, the five letters of alice,
    // NUL. Without it the string would end before its first character. The token itself names
    // alice@localhost, while the user field holds alice alone.
    const std::string tokenAuth =
        "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='X-GOOGLE-TOKEN'>" +
        quorvalen::base64EncodeString(
            String::fromBytes(std::string("\0alice\0", 7) + "token-for-alice@localhost"))
            .bytes() +
        "</auth>";
    struct Case {
        const char* name;
        const char* password;
        std::string url;
        std::function<void(FakeXmppServer&)> afterToken;  // null: the server must hear no <auth
        std::vector<std::string> events;
        // The last event with its arguments, which the names in events leave out, such as the
        // captcha token.
        std::string finalLine;
    };
    const Case cases[] = {
        {"token granted and accepted",
         "right-secret",
         service,
         [&](FakeXmppServer& s) {
             // Expecting the whole element checks the mechanism, the user and the token in one
             // step.
             s.expect(tokenAuth).send(script::kSuccess);
             script::bindAndSession(s);
         },
         {"onXmppOpenConnection", "onXmppConnect", "onXmppRoster", "onXmppReady"},
         "onXmppReady"},
        {"token granted but refused by the XMPP server",
         "right-but-refused",
         service,
         [&](FakeXmppServer& s) {
             s.expect(tokenAuth).send("<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
         },
         {"onXmppOpenConnection", "onXmppAuthFailed"},
         "onXmppAuthFailed"},
        {"CAPTCHA demanded",
         "captcha",
         service,
         nullptr,
         {"onXmppOpenConnection", "onXmppCaptchaRequired"},
         "onXmppCaptchaRequired captcha-token-1"},
        {"password refused",
         "wrong",
         service,
         nullptr,
         {"onXmppOpenConnection", "onXmppAuthFailed"},
         "onXmppAuthFailed"},
        {"another error",
         "unavailable",
         service,
         nullptr,
         {"onXmppOpenConnection", "onXmppError"},
         "onXmppError -1"},
        {"an answer without a token",
         "no-token",
         service,
         nullptr,
         {"onXmppOpenConnection", "onXmppError"},
         "onXmppError -1"},
        {"a service that is not HTTPS",
         "right-in-the-clear",
         "http://127.0.0.1:" + httpPort + "/accounts/ClientLogin",
         nullptr,
         {"onXmppOpenConnection", "onXmppError"},
         "onXmppError -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeXmppServer server(ca_->localhost);
        script::starttls(server, {"X-GOOGLE-TOKEN"});
        if (c.afterToken) {
            // The script must be complete before runEngine starts the client.
            c.afterToken(server);
        }
        runEngine(server, u"tls_always", [&](quorvalen::XmppConnectionSettings& s) {
            s.password = String::fromUtf8(c.password);
            s.clientLoginUrl = String::fromUtf8(c.url);
        });
        // A successful sign-in has no closing event to wait for, so that case waits for
        // onXmppReady instead.
        bool signedIn = c.finalLine == "onXmppReady";
        ASSERT_TRUE(signedIn ? listener_->waitFor(c.finalLine) : listener_->waitForEnd())
            << listener_->text() << server.failure();
        EXPECT_EQ(listener_->names(), c.events) << listener_->text();
        EXPECT_EQ(listener_->lines().back(), c.finalLine);
        EXPECT_TRUE(server.waitFinished()) << server.failure();
        if (!c.afterToken) {
            EXPECT_EQ(server.received().find("<auth"), std::string::npos) << server.received();
        }
    }
    // One match shows that the full address reached the HTTPS service at least once, not once per
    // case.
    EXPECT_NE(https.log().find("token request alice@localhost"), std::string::npos) << https.log();
    EXPECT_EQ(http.log().find("token request"), std::string::npos) << http.log();
}

}  // namespace

#include "FakeServerFixture.h"

#include "base/Base64.h"
#include "base/DebugOutput.h"
#include "xmpp/FastXmpp.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace {

using quorvalen::FastXmpp;
using quorvalen::String;
using quorvalen::XmppConnectionSettings;
using testservers::FakeXmppServer;
namespace fake = testservers::fake;
namespace script = xmpptest::script;

std::string base64(const std::string& bytes) {
    return quorvalen::base64EncodeString(String::fromBytes(bytes)).bytes();
}

const std::string kSasl = "xmlns='urn:ietf:params:xml:ns:xmpp-sasl'";
const std::string kSaslFailure = "<failure " + kSasl + "><not-authorized/></failure>";
const std::vector<std::string> kSignedIn = {"onXmppOpenConnection", "onXmppConnect", "onXmppRoster",
                                            "onXmppReady"};
const std::vector<std::string> kAuthFailed = {"onXmppOpenConnection", "onXmppAuthFailed"};
const std::vector<std::string> kError = {"onXmppOpenConnection", "onXmppError"};

/// One sign-in against a scripted server and what must come of it.
struct Case {
    const char* name;
    const char16_t* mode;
    XmppConnectionSettings (*settings)(XmppConnectionSettings);  // null: alice as she is
    std::function<void(FakeXmppServer&)> script;
    std::vector<std::string> events;     // every event name, in order
    std::vector<std::string> neverSent;  // texts the engine must not have sent
};

/// Nonces and the resource's random part drawn from a fixed text.
void fixedRandom(FastXmpp& engine) {
    engine.setRandomText([](int count) { return String("CnonceFixed16chr").substring(0, count); });
}

class FastXmppAuthTest : public xmpptest::FakeServerFixture {
protected:
    void runCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            FakeXmppServer server(ca_->localhost);
            c.script(server);
            runEngine(
                server, c.mode,
                [&](XmppConnectionSettings& s) {
                    if (c.settings != nullptr) {
                        s = c.settings(s);
                    }
                },
                fixedRandom);
            bool signedIn = c.events.back() == "onXmppReady";
            ASSERT_TRUE(signedIn ? listener_->waitFor("onXmppReady") : listener_->waitForEnd())
                << listener_->text() << server.failure();
            EXPECT_EQ(listener_->names(), c.events) << listener_->text() << server.failure();
            EXPECT_TRUE(server.waitFinished()) << server.failure();
            for (const std::string& text : c.neverSent) {
                EXPECT_EQ(server.received().find(text), std::string::npos) << text << "\n"
                                                                           << server.received();
            }
            engine_.reset();
        }
    }
};

XmppConnectionSettings capitalAlice(XmppConnectionSettings s) {
    s.username = u"Alice@localhost";
    return s;
}

/// The DIGEST-MD5 start as the engine must speak it (chosen over PLAIN, allowed without TLS), the server's
/// challenge, and the reply expected for it.
void digestStart(FakeXmppServer& s, const std::string& challenge, const std::string& reply) {
    s.expect("<stream:stream").send(fake::greeting(false, {"PLAIN", "DIGEST-MD5"}));
    s.expect("<auth " + kSasl + " mechanism='DIGEST-MD5'/>")
        .send("<challenge " + kSasl + ">" + base64(challenge) + "</challenge>");
    s.expect("<response " + kSasl + ">" + base64(reply) + "</response>");
}

// The values below were computed apart from this code (user "alice", password "alice-secret", nonce
// "n0nce+/=", cnonce "CnonceFixed16chr", digest-uri "xmpp/localhost").
const std::string kChallenge =
    "realm=\"realm.test\",nonce=\"n0nce+/=\",qop=\"auth\",charset=utf-8,algorithm=md5-sess";
const std::string kReply =
    "username=\"alice\",realm=\"realm.test\",nonce=\"n0nce+/"
    "=\",cnonce=\"CnonceFixed16chr\",nc=00000001,qop=auth,"
    "digest-uri=\"xmpp/localhost\",response=fd01df2d14a6ffa54bc700a360d32670,charset=utf-8";
const std::string kProof = "rspauth=87727f3865cc32b99c75983e8980a839";
const std::string kEmptyResponse = "<response " + kSasl + "/>";

TEST_F(FastXmppAuthTest, DigestMd5SignsInOnlyWithAServerThatProvesThePassword) {
    const std::string wrongProof = "rspauth=00000000000000000000000000000000";
    auto proofChallenge = [](const std::string& proof) {
        return "<challenge " + kSasl + ">" + base64(proof) + "</challenge>";
    };
    runCases({
        {"rspauth in a second challenge, answered by an empty response",
         u"tls_if_available",
         capitalAlice,
         [&](FakeXmppServer& s) {
             digestStart(s, kChallenge, kReply);
             s.send(proofChallenge(kProof)).expect(kEmptyResponse).send(script::kSuccess);
             script::bindAndSession(s);
         },
         kSignedIn,
         {"PLAIN"}},
        {"no realm: the domain stands in; success at once",
         u"tls_if_available",
         capitalAlice,
         [&](FakeXmppServer& s) {
             digestStart(
                 s, "nonce=\"n0nce+/=\",qop=\"auth\"",
                 "username=\"alice\",realm=\"localhost\",nonce=\"n0nce+/=\",cnonce=\"CnonceFixed16chr\","
                 "nc=00000001,qop=auth,digest-uri=\"xmpp/localhost\","
                 "response=eee518a6183453da9d6a3bf7f1c4d665,charset=utf-8");
             s.send(script::kSuccess);
             script::bindAndSession(s);
         },
         kSignedIn,
         {kEmptyResponse}},
        {"rspauth carried by the success",
         u"tls_if_available",
         capitalAlice,
         [&](FakeXmppServer& s) {
             digestStart(s, kChallenge, kReply);
             s.send("<success " + kSasl + ">" + base64(kProof) + "</success>");
             script::bindAndSession(s);
         },
         kSignedIn,
         {kEmptyResponse}},
        {"wrong rspauth in the challenge",
         u"tls_if_available",
         capitalAlice,
         [&](FakeXmppServer& s) {
             digestStart(s, kChallenge, kReply);
             s.send(proofChallenge(wrongProof));
         },
         kError,
         {kEmptyResponse, "<bind"}},
        {"wrong rspauth with the success",
         u"tls_if_available",
         capitalAlice,
         [&](FakeXmppServer& s) {
             digestStart(s, kChallenge, kReply);
             s.send("<success " + kSasl + ">" + base64(wrongProof) + "</success>");
         },
         kError,
         {"<bind"}},
        {"credentials refused",
         u"tls_if_available",
         capitalAlice,
         [&](FakeXmppServer& s) {
             digestStart(s, kChallenge, kReply);
             s.send(kSaslFailure);
         },
         kAuthFailed,
         {"<bind"}},
        {"neither success nor failure",
         u"tls_if_available",
         capitalAlice,
         [&](FakeXmppServer& s) {
             digestStart(s, kChallenge, kReply);
             s.send("<iq type='result' id='x'/>");
         },
         kError,
         {"<bind"}},
        {"no challenge to the mechanism",
         u"tls_if_available",
         capitalAlice,
         [&](FakeXmppServer& s) {
             s.expect("<stream:stream").send(fake::greeting(false, {"DIGEST-MD5"}));
             s.expect("mechanism='DIGEST-MD5'/>").send(kSaslFailure);
         },
         kError,
         {"<response"}},
    });
}

XmppConnectionSettings xepExample(XmppConnectionSettings s) {
    s.username = u"Alice@localhost";
    s.password = u"Calli0pe";
    return s;
}

/// The fields answer of the non-SASL login offering the given fields.
std::string legacyFields(const std::string& fields) {
    return "<iq type='result' id='auth_1'><query xmlns='jabber:iq:auth'><username/>" + fields +
           "<resource/></query></iq>";
}

/// After a non-SASL login: no restart, no bind, no session; the roster request comes on its own.
void rosterAlone(FakeXmppServer& s) {
    s.expect("</resource></query></iq>").send("<iq type='result' id='auth_2'/>");
    s.expect("<query xmlns='jabber:iq:roster'/></iq>").send(script::rosterResult("1"));
}

// PLAIN and the non-SASL password hand the password itself to the server: only over TLS or when the user
// chose no encryption. DIGEST-MD5 and the non-SASL digest prove it without showing it and go anywhere.
TEST_F(FastXmppAuthTest, PasswordsLeaveOnlyOverTlsOrWhenTheUserChoseNone) {
    const std::string legacyGet =
        "<iq type='get' id='auth_1'><query xmlns='jabber:iq:auth'><username>Alice</username></query></iq>";
    runCases({
        {"PLAIN offered without TLS, which was wanted if available",
         u"tls_if_available",
         capitalAlice,
         [&](FakeXmppServer& s) {
             s.expect("<stream:stream").send(fake::greeting(false, {"PLAIN"}));
             s.expect(legacyGet).send(legacyFields("<password/>"));
         },
         kError,
         {"mechanism='PLAIN'", "alice-secret", "auth_2"}},
        {"PLAIN without TLS when the user chose none: the user as typed",
         u"no_encryption",
         capitalAlice,
         [&](FakeXmppServer& s) {
             s.expect("<stream:stream").send(fake::greeting(false, {"PLAIN"}));
             s.expect("<auth " + kSasl + " mechanism='PLAIN'>" +
                      base64(std::string("\0Alice\0alice-secret", 19)) + "</auth>")
                 .send(script::kSuccess);
             script::bindAndSession(s);
         },
         kSignedIn,
         {}},
        {"PLAIN answered by neither success nor failure",
         u"no_encryption",
         nullptr,
         [&](FakeXmppServer& s) {
             s.expect("<stream:stream").send(fake::greeting(false, {"PLAIN"}));
             s.expect("</auth>").send("<challenge " + kSasl + "/>");
         },
         kError,
         {"<bind"}},
        {"non-SASL digest without TLS (the example of the standard)",
         u"tls_if_available",
         xepExample,
         [&](FakeXmppServer& s) {
             s.expect("<stream:stream").send(fake::greeting(false, {}, "3EE948B0"));
             s.expect(legacyGet).send(legacyFields("<password/><digest/>"));
             s.expect(
                 "<username>Alice</username><digest>48fc78be9ec8f86d8ce1c39c320c97c21d62334d</"
                 "digest><resource>"
                 "quorvalen-Linux_1.0.0_9eeb98ca_Cnon");
             rosterAlone(s);
         },
         kSignedIn,
         {"Calli0pe", "<password>", "<bind", "<session"}},
        {"non-SASL password over TLS",
         u"tls_always",
         nullptr,
         [&](FakeXmppServer& s) {
             script::starttls(s, {});
             s.expect("<username>alice</username></query></iq>").send(legacyFields("<password/>"));
             s.expect("<username>alice</username><password>alice-secret</password><resource>");
             rosterAlone(s);
         },
         kSignedIn,
         {"<bind"}},
        {"non-SASL password offered without TLS",
         u"tls_if_available",
         nullptr,
         [&](FakeXmppServer& s) {
             s.expect("<stream:stream").send(fake::greeting(false, {}));
             s.expect("id='auth_1'").send(legacyFields("<password/>"));
         },
         kError,
         {"alice-secret", "auth_2"}},
        {"non-SASL login refused",
         u"tls_if_available",
         nullptr,
         [&](FakeXmppServer& s) {
             s.expect("<stream:stream").send(fake::greeting(false, {}));
             s.expect("id='auth_1'").send(legacyFields("<digest/>"));
             s.expect("</resource></query></iq>")
                 .send("<iq type='error' id='auth_2'><error type='auth'/></iq>");
         },
         kAuthFailed,
         {}},
        {"non-SASL login without a field to prove the password with",
         u"no_encryption",
         nullptr,
         [&](FakeXmppServer& s) {
             s.expect("<stream:stream").send(fake::greeting(false, {}));
             s.expect("id='auth_1'").send(legacyFields(""));
         },
         kAuthFailed,
         {"auth_2"}},
    });
}

// The bound JID of a non-SASL login is made by the engine itself, lower-cased, with its own resource.
TEST_F(FastXmppAuthTest, NonSaslLoginNamesTheJidItself) {
    FakeXmppServer server;
    server.expect("<stream:stream").send(fake::greeting(false, {}));
    server.expect("id='auth_1'").send(legacyFields("<digest/>"));
    rosterAlone(server);
    runEngine(
        server, u"no_encryption", [](XmppConnectionSettings& s) { s.username = u"Alice@LocalHost"; },
        fixedRandom);
    ASSERT_TRUE(listener_->waitFor("onXmppReady")) << listener_->text() << server.failure();
    EXPECT_EQ(engine_->getFullJid().toUtf8(), "alice@localhost/quorvalen-Linux_1.0.0_9eeb98ca_Cnon");
    EXPECT_EQ(engine_->getBareJid().toUtf8(), "alice@localhost");
}

const std::string kCompressionFeature =
    "<compression xmlns='http://jabber.org/features/compress'><method>zlib</method></compression>";
const std::string kCompress =
    "<compress xmlns='http://jabber.org/protocol/compress'><method>zlib</method></compress>";

XmppConnectionSettings compressing(XmppConnectionSettings s) {
    s.compression = true;
    return s;
}

// Compression offered before sign-in is taken there (once only); a refusal leaves the stream as it was, and
// without the setting nothing is asked.
TEST_F(FastXmppAuthTest, CompressionBeforeSignIn) {
    const std::string offer =
        fake::streamHeader() + fake::features(kCompressionFeature + fake::mechanismsFeature({"PLAIN"}));
    runCases({
        {"compressed from the second header on",
         u"no_encryption",
         compressing,
         [&](FakeXmppServer& s) {
             s.expect("<stream:stream").send(offer);
             s.expect(kCompress)
                 .send("<compressed xmlns='http://jabber.org/protocol/compress'/>")
                 .startCompression();
             // The offer again, and again after sign-in: the stream is compressed already, so a second
             // request (which would hold up the script) is not made.
             s.expect("<stream:stream").send(offer);
             s.expect("mechanism='PLAIN'").expect("</auth>").send(script::kSuccess);
             s.expect("<stream:stream")
                 .send(fake::streamHeader("fake-3") +
                       fake::features(kCompressionFeature +
                                      "<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>"));
             s.expect("</bind></iq>").send(script::bindResult("1"));
             s.expect("jabber:iq:roster'/></iq>")
                 .send("<iq type='result' id='2'/>" + script::rosterResult("3"));
         },
         kSignedIn,
         {}},
        {"refused",
         u"no_encryption",
         compressing,
         [&](FakeXmppServer& s) {
             s.expect("<stream:stream").send(offer);
             s.expect(kCompress).send(
                 "<failure xmlns='http://jabber.org/protocol/compress'><setup-failed/></failure>");
             script::signIn(s);
         },
         kSignedIn,
         {}},
        {"not wanted",
         u"no_encryption",
         nullptr,
         [&](FakeXmppServer& s) {
             s.expect("<stream:stream").send(offer);
             script::signIn(s);
         },
         kSignedIn,
         {"<compress"}},
    });
}

// Nothing the sign-in sends or receives reaches the diagnostic output: no credentials, no SASL or non-SASL
// exchange, no registration payload.
std::mutex logMutex;
std::string logText;
void keepLogLine(const char* text) {
    std::lock_guard<std::mutex> hold(logMutex);
    logText += text;
}

TEST_F(FastXmppAuthTest, NoSecretReachesTheLog) {
    SetDebugOutputSink(keepLogLine);
    ZConnection logging(true, "127.0.0.1", std::to_string(testsupport::freeUdpPort()).c_str());
    auto viaLogging = [&](XmppConnectionSettings& s) { s.network = &logging; };

    FakeXmppServer plain;
    plain.expect("<stream:stream").send(fake::greeting(false, {"PLAIN"}));
    script::signIn(plain);
    runEngine(plain, u"no_encryption", viaLogging);
    ASSERT_TRUE(listener_->waitFor("onXmppReady")) << listener_->text() << plain.failure();

    FakeXmppServer legacy;
    legacy.expect("<stream:stream").send(fake::greeting(false, {}));
    legacy.expect("id='auth_1'").send(legacyFields("<password/>"));
    rosterAlone(legacy);
    runEngine(legacy, u"no_encryption", viaLogging);
    ASSERT_TRUE(listener_->waitFor("onXmppReady")) << listener_->text() << legacy.failure();

    FakeXmppServer registration;
    registration.expect("<stream:stream").send(fake::greeting(false, {"PLAIN"}));
    registration.expect("jabber:iq:register").send("<iq type='error' id='1'><error type='cancel'/></iq>");
    runEngine(registration, u"no_encryption", [&](XmppConnectionSettings& s) {
        viaLogging(s);
        s.registrationRequested = true;
        s.registrationDomain = u"localhost";
        s.registrationFormPayload = u"<username>alice</username><password>alice-secret</password>";
    });
    ASSERT_TRUE(listener_->waitFor("onXmppInbandRegistrationError")) << listener_->text();
    engine_.reset();
    SetDebugOutputSink(nullptr);

    std::lock_guard<std::mutex> hold(logMutex);
    EXPECT_NE(logText.find("TCPSocket"), std::string::npos) << "the log was not captured";
    for (const char* secret : {"alice-secret", "<auth", "<response", "jabber:iq:auth", "jabber:iq:register",
                               "<username>", "AGFsaWNl"}) {
        EXPECT_EQ(logText.find(secret), std::string::npos) << secret << "\n" << logText;
    }
}

}  // namespace

// Connection control with the real engine against a real Prosody and a second client: signing in, a
// refused password, a server that goes away and comes back, and a certificate from an unknown CA.
#include "servers/ProsodyServer.h"
#include "servers/SlixmppPeer.h"
#include "support/EventLoopSupport.h"
#include "support/StringPrinter.h"

#include "app/CallQueue.h"
#include "app/ConnectionControl.h"
#include "app/ConnectionFakes.h"
#include "app/FastXmppConnection.h"
#include "app/FastXmppConnector.h"
#include "data/Settings.h"
#include "data/TempConfigFolder.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/QtTimerSource.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/FastXmppNullListener.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

/// The controller's part in the test: forwards the connection slots to connection control.
class Forwarder : public FastXmppNullListener {
public:
    void onXmppError(int code) override { control->onXmppError(code); }
    void onXmppOpenConnection() override { control->onXmppOpenConnection(); }
    void onXmppConnect() override { control->onXmppConnect(); }
    void onXmppReady() override { control->onXmppReady(); }
    void onXmppAuthFailed() override { control->onXmppAuthFailed(); }
    void onXmppErrorUserCancel() override { control->onXmppErrorUserCancel(); }
    void onXmppCaptchaRequired(const String&) override { control->onXmppCaptchaRequired(); }
    void onXmppSrvResolved(const String& host, const String& port) override {
        control->onXmppSrvResolved(host, port);
    }
    void onXmppOpenConnectionFailed() override { control->onXmppOpenConnectionFailed(); }

    // SetUp() fills this in before signing in; the slots above dereference it unchecked, so no
    // engine event may arrive while it is null.
    ConnectionControl* control = nullptr;
};

// One Prosody process serves the whole suite, while settings, timers, queue and connection control
// are made anew for each test. A test starts with valid credentials for alice and changes
// settings_ before signIn() when it needs something else.
class ConnectionControlServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new testservers::ProsodyServer;
        // A failed ASSERT leaves this function at once, so no users are added when the server did
        // not start.
        ASSERT_TRUE(server_->start()) << server_->failure();
        ASSERT_TRUE(server_->addUser("alice", "alice-secret")) << server_->failure();
        ASSERT_TRUE(server_->addUser("bob", "bob-secret")) << server_->failure();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(server_, nullptr);
        // OpenSSL takes its default CA file from this variable, so it has to name the test
        // server's CA before a connection is made.
        setenv("SSL_CERT_FILE", server_->caFile().c_str(), 1);
        settings_.account = u"Jabber";
        settings_.username = u"alice@localhost";
        settings_.password = u"alice-secret";
        settings_.host = u"127.0.0.1";
        settings_.port = String::number(server_->starttlsPort());
        settings_.encryption = u"tls_always";
        ConnectionServices services;
        services.queue = &queue_;
        services.timers = &timers_;
        services.settings = &settings_;
        // Text 212 is the only one the tests compare; other numbers give an empty string.
        services.langString = [](int n) {
            return n == 212 ? String(u"Wrong password or username!") : String();
        };
        services.connector = &connector_;
        services.dialogs = &dialogs_;
        services.saveSettings = [] { return 0; };
        services.programVersion = u"1.0.0";
        services.machineId = u"0a1b2c3d4e5f";
        control_ =
            std::make_unique<ConnectionControl>(services, host_, contacts_, forwarder_, reconnectTimer_);
        // The control takes the forwarder in its constructor and the forwarder needs the control,
        // so this half of the circle is closed afterwards.
        forwarder_.control = control_.get();
        control_->setLoginPanel(&panel_);
    }
    void TearDown() override {
        // The control goes first, while the forwarder, timers and settings it was given still
        // exist.
        control_.reset();
        unsetenv("SSL_CERT_FILE");
    }

    // Processes events while it waits, since the state moves only as the engine's reports are
    // handled. Gives false when the limit passes first.
    bool waitForState(int state, std::chrono::milliseconds limit = 20s) {
        return testsupport::processEventsUntil([&] { return control_->connectionState() == state; }, limit);
    }
    // The cast holds because connector_ is a FastXmppConnector. Call it only while a connection
    // exists, as the pointer is used unchecked.
    FastXmpp& engine() { return static_cast<FastXmppConnection*>(control_->connection())->xmpp(); }

    static testservers::ProsodyServer* server_;
    TempConfigFolder folder_;
    CallQueue queue_;
    CommonTimerRegistry timers_{std::make_unique<QtTimerSource>()};
    CommonTimer reconnectTimer_{timers_};
    Settings settings_;
    FastXmppConnector connector_;
    RecordingHost host_;
    FakeLoginPanel panel_;
    ScriptedDialogs dialogs_;
    ContactMap contacts_;
    Forwarder forwarder_;
    // Declared last and so destroyed first, before the members it was built on.
    std::unique_ptr<ConnectionControl> control_;
};

testservers::ProsodyServer* ConnectionControlServerTest::server_ = nullptr;

TEST_F(ConnectionControlServerTest, SignsInAndThePeerSeesAliceAvailable) {
    testservers::SlixmppPeer bob;
    // Bob has to be online before Alice asks, because his client is the one that answers her
    // subscription request.
    ASSERT_TRUE(bob.start(*server_, "bob@localhost/peer", "bob-secret")) << bob.failure();
    control_->signIn();
    ASSERT_TRUE(waitForState(ConnectionControl::kReady)) << server_->log();
    EXPECT_FALSE(panel_.visible);
    EXPECT_EQ(bareJid(control_->ownFullJid()), String(u"alice@localhost"));
    // Bob's client grants and returns the subscription, then sees Alice's presence.
    engine().allowAndRequestSubscription(u"bob@localhost");
    EXPECT_TRUE(bob.waitFor("presence alice@localhost/", 10s)) << bob.output();
    control_->logOff();
    EXPECT_TRUE(bob.waitFor("unavailable", 10s)) << bob.output();
}

TEST_F(ConnectionControlServerTest, WrongPasswordIsReportedAndNotRetried) {
    // The control holds a pointer to settings_, so a change made after SetUp() still counts for
    // this sign-in.
    settings_.password = u"not-the-password";
    control_->signIn();
    // The error dialog marks the end of the refused sign-in; the state, message and timer are
    // looked at only after it.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !dialogs_.errors.empty(); }, 20s));
    EXPECT_EQ(control_->connectionState(), ConnectionControl::kOffline);
    EXPECT_EQ(panel_.message, String(u"Wrong password or username!"));
    EXPECT_FALSE(control_->reconnectPending());
}

TEST_F(ConnectionControlServerTest, ComesBackAfterTheServerRestarts) {
    control_->signIn();
    ASSERT_TRUE(waitForState(ConnectionControl::kReady)) << server_->log();
    ASSERT_TRUE(server_->restart()) << server_->failure();
    // The failed attempts in between wait 0, then 10 seconds.
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return control_->connectionState() != ConnectionControl::kReady; }, 20s));
    // The wait above for leaving kReady comes first, or this one could pass at once on the old
    // connection. Forty seconds leave room for the ten-second wait plus a full sign-in.
    ASSERT_TRUE(waitForState(ConnectionControl::kReady, 40s)) << server_->log();
    EXPECT_TRUE(panel_.message.isEmpty());
    // Retired connections go once their threads have ended.
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] {
            // Worker threads end in their own time, so reaping is repeated until just one worker
            // is left, the one of the current connection.
            connector_.reap(control_->connection());
            return connector_.workerCount() == 1;
        },
        10s));
}

TEST_F(ConnectionControlServerTest, UnknownCertificateIsAskedAboutAndTrustedOnYes) {
    unsetenv("SSL_CERT_FILE");
    // With no CA file to load, the server's certificate cannot be verified, which leads to the
    // question.
    setenv("SSL_CERT_FILE", "/nonexistent-ca.pem", 1);
    // The answer is set before signing in because the question comes up inside waitForState(),
    // where the test cannot step in.
    dialogs_.answer = true;
    control_->signIn();
    ASSERT_TRUE(waitForState(ConnectionControl::kReady)) << server_->log();
    // Accepting leads to a further attempt; a second question here would mean that it did not use
    // the stored fingerprint.
    ASSERT_EQ(dialogs_.questions.size(), 1u);
    EXPECT_FALSE(settings_.trustedFingerprint.isEmpty());
    // indexOf() gives -1 when nothing is found, so the user must have been shown the same
    // fingerprint that was then stored.
    EXPECT_NE(dialogs_.questions[0].text.indexOf(settings_.trustedFingerprint), -1);
}

}  // namespace

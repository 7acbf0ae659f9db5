// Signing in end to end: the login panel on the screen, connection control and the real engine, Prosody
// and bob's client on the other side.
#include "e2e/E2eSession.h"

#include "app/CallQueue.h"
#include "app/ConnectionControl.h"
#include "app/ConnectionHost.h"
#include "app/FastXmppConnection.h"
#include "app/FastXmppConnector.h"
#include "app/ServiceEndpoints.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/QtTimerSource.h"
#include "ui/views/ConnectionDialogBoxes.h"
#include "ui/views/LoginPanel.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/FastXmppNullListener.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

/// The parts of the controller this test needs around connection control: the listener forwarding the
/// connection's events, and a host that keeps the state the checks read.
class SignInRig : public FastXmppNullListener, public ConnectionHost, public LoginPanelListener {
public:
    SignInRig() {
        ConnectionServices services;
        services.queue = &queue;
        services.timers = &timers;
        services.settings = &settings();
        services.langString = getLangString;
        services.endpoints = loadServiceEndpoints();
        services.connector = &connector;
        services.dialogs = &dialogs;
        services.programVersion = u"1.0.0";
        services.machineId = u"0a1b2c3d4e5f";
        control = std::make_unique<ConnectionControl>(services, *this, contacts, *this, reconnectTimer);
        panel = std::make_unique<LoginPanel>(nullptr, settings(), services.endpoints, getLangString, *this,
                                             [] { return saveSettings(); });
        control->setLoginPanel(panel.get());
        panel->show();
    }
    ~SignInRig() override {
        control.reset();
        panel.reset();
    }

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

    void resetSession() override {}
    void updateStatusPanel() override {}
    void setTrayIcon(int) override {}
    void clearSearchText() override {}
    void onSessionAuthenticated() override {}
    void onSessionReady() override {}
    void endAllCalls() override {}
    void onLoggedOff() override {}

    void onSignInRequested() override { control->signIn(); }
    void onRegistrationRequested() override {}
    void onPasswordRecoveryRequested() override {}

    FastXmpp& engine() { return static_cast<FastXmppConnection*>(control->connection())->xmpp(); }
    bool ready() const { return control->connectionState() == ConnectionControl::kReady; }

    CallQueue queue;
    CommonTimerRegistry timers{std::make_unique<QtTimerSource>()};
    CommonTimer reconnectTimer{timers};
    FastXmppConnector connector;
    ConnectionDialogBoxes dialogs{nullptr};
    ContactMap contacts;
    std::unique_ptr<ConnectionControl> control;
    std::unique_ptr<LoginPanel> panel;
};

class SignInEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session_.start()) << session_.failure(); }

    /// Types alice's login and the password into the panel and presses Enter.
    void signInFromThePanel(const char* password) {
        auto* user = qobject_cast<QLineEdit*>(e2e::E2eSession::findWidget("usernameEdit"));
        auto* secret = qobject_cast<QLineEdit*>(e2e::E2eSession::findWidget("passwordEdit"));
        ASSERT_NE(user, nullptr);
        ASSERT_NE(secret, nullptr);
        user->setText(QString::fromLatin1(e2e::E2eSession::kAlice));
        secret->setText(QString::fromLatin1(password));
        auto* signIn = qobject_cast<QPushButton*>(e2e::E2eSession::findWidget("signInButton"));
        ASSERT_NE(signIn, nullptr);
        ASSERT_TRUE(signIn->isEnabled());
        signIn->click();
    }

    e2e::E2eSession session_;
};

TEST_F(SignInEndToEndTest, SigningInFromThePanelShowsAliceToBob) {
    session_.saveAliceAccount("");
    SignInRig rig;
    signInFromThePanel(e2e::E2eSession::kAlicePassword);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
    EXPECT_FALSE(rig.panel->isVisible());
    rig.engine().allowAndRequestSubscription(u"bob@localhost");
    EXPECT_TRUE(session_.bob().waitFor("presence alice@localhost/", 10s)) << session_.bob().output();
    EXPECT_EQ(settings().password, String(u"alice-secret"));
}

TEST_F(SignInEndToEndTest, WrongPasswordIsShownInThePanel) {
    session_.saveAliceAccount("");
    SignInRig rig;
    // The error box runs modally; close it once it is up, after a picture of the screen.
    bool boxSeen = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->objectName() == QStringLiteral("messageBox")) {
                boxSeen = true;
                e2e::E2eSession::screenshotScreen(QStringLiteral("e2e_wrong_password_box"));
                window->close();
            }
        }
    });
    closer.start(50);
    signInFromThePanel("not-the-password");
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        auto* message = e2e::E2eSession::findWidget("loginMessage");
        return message != nullptr && message->isVisible() && !rig.panel->isHidden() &&
               rig.control->connectionState() == ConnectionControl::kOffline;
    }));
    auto* message = qobject_cast<QLabel*>(e2e::E2eSession::findWidget("loginMessage"));
    EXPECT_EQ(message->text(), QStringLiteral("Wrong password or username!"));
    EXPECT_TRUE(e2e::E2eSession::runUntil([&] { return boxSeen; }));
    e2e::E2eSession::screenshotScreen(QStringLiteral("e2e_wrong_password"));
}

TEST_F(SignInEndToEndTest, ComesBackAloneAfterTheServerRestarts) {
    session_.saveAliceAccount();
    SignInRig rig;
    rig.control->startConnection();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
    ASSERT_TRUE(session_.server().restart()) << session_.server().log();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return !rig.ready(); }));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready(); }, 45s)) << session_.server().log();
    EXPECT_FALSE(rig.panel->isVisible());
}

TEST_F(SignInEndToEndTest, UnknownCertificateIsAskedAboutAndAcceptedSignsIn) {
    session_.saveAliceAccount();
    testsupport::ScopedEnv noCa("SSL_CERT_FILE", "/nonexistent/ca.pem");
    SignInRig rig;
    bool asked = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* yes = qobject_cast<QAbstractButton*>(e2e::E2eSession::findWidget("yesButton"));
        if (yes != nullptr && yes->isVisible()) {
            asked = true;
            e2e::E2eSession::screenshotScreen(QStringLiteral("e2e_certificate_question"));
            yes->click();
        }
    });
    answer.start(50);
    rig.control->startConnection();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(settings().trustedFingerprint.isEmpty());
}

}  // namespace

// Signing in end to end: the program's own controller and main window with its login panel, the real
// engine, Prosody and bob's client on the other side.
#include "e2e/E2eSession.h"
#include "e2e/RunningProgram.h"

#include "app/ConnectionControl.h"
#include "app/FastXmppConnection.h"
#include "app/MainForm.h"
#include "data/Settings.h"
#include "ui/views/ProgramMainForm.h"
#include "xmpp/FastXmpp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

using namespace quorvalen;
using namespace std::chrono_literals;

using e2e::RunningProgram;

namespace {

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
    RunningProgram rig;
    signInFromThePanel(e2e::E2eSession::kAlicePassword);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
    EXPECT_FALSE(rig.panel()->isVisible());
    rig.engine().allowAndRequestSubscription(u"bob@localhost");
    EXPECT_TRUE(session_.bob().waitFor("presence alice@localhost/", 10s)) << session_.bob().output();
    EXPECT_EQ(settings().password, String(u"alice-secret"));
}

TEST_F(SignInEndToEndTest, WrongPasswordIsShownInThePanel) {
    session_.saveAliceAccount("");
    RunningProgram rig;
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
        return message != nullptr && message->isVisible() && rig.panel()->isVisible() &&
               rig.form().connectionState() == ConnectionControl::kOffline;
    }));
    auto* message = qobject_cast<QLabel*>(e2e::E2eSession::findWidget("loginMessage"));
    EXPECT_EQ(message->text(), QStringLiteral("Wrong password or username!"));
    EXPECT_TRUE(e2e::E2eSession::runUntil([&] { return boxSeen; }));
    // The closed box's place is painted over before the picture is taken.
    rig.panel()->window()->repaint();
    QApplication::processEvents();
    e2e::E2eSession::screenshotScreen(QStringLiteral("e2e_wrong_password"));
}

TEST_F(SignInEndToEndTest, ComesBackAloneAfterTheServerRestarts) {
    session_.saveAliceAccount();
    RunningProgram rig;  // signs in alone with the remembered account
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
    EXPECT_FALSE(rig.panel()->isVisible());
    // The hidden panel's place is painted over before the picture is taken.
    rig.panel()->window()->repaint();
    QApplication::processEvents();
    e2e::E2eSession::screenshotScreen(QStringLiteral("e2e_signed_in_alone"));
    ASSERT_TRUE(session_.server().restart()) << session_.server().failure();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return !rig.ready(); }));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready(); }, 45s)) << session_.server().log();
    EXPECT_FALSE(rig.panel()->isVisible());
}

TEST_F(SignInEndToEndTest, UnknownCertificateIsAskedAboutAndAcceptedSignsIn) {
    session_.saveAliceAccount();
    testsupport::ScopedEnv noCa("SSL_CERT_FILE", "/nonexistent/ca.pem");
    RunningProgram rig;
    bool asked = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* yes = qobject_cast<QAbstractButton*>(e2e::E2eSession::findWidget("yesButton"));
        // The question is pictured once the screen shows it, not while its window is still unmapped.
        if (yes != nullptr && yes->isVisible() && yes->window()->windowHandle() != nullptr &&
            yes->window()->windowHandle()->isExposed()) {
            asked = true;
            yes->window()->repaint();
            QGuiApplication::sync();
            e2e::E2eSession::screenshotScreen(QStringLiteral("e2e_certificate_question"));
            yes->click();
        }
    });
    answer.start(50);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(settings().trustedFingerprint.isEmpty());
}

}  // namespace

// Changing the password end to end: the program's controller and windows, the real engine, Prosody with bob
// as the other client (the change, then signing out and in again), and ejabberd with a password-strength
// rule (a change the server refuses).
#include "e2e/E2eSession.h"
#include "e2e/EjabberdProgramTest.h"
#include "e2e/MenuChoice.h"
#include "e2e/RunningProgram.h"
#include "e2e/WindowStep.h"
#include "servers/EjabberdServer.h"
#include "support/Screenshots.h"

#include "app/ButtonRows.h"
#include "app/DataFolderPreparation.h"
#include "app/MainForm.h"
#include "app/OwnStatus.h"
#include "base/DataFolders.h"
#include "data/ConfigFile.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

using namespace quorvalen;
using namespace std::chrono_literals;

using e2e::E2eSession;
using e2e::RunningProgram;
using e2e::WindowStep;
using e2e::boxText;
using e2e::editLabelled;

namespace {

const char* const kNewPassword = "alice-n3w-secret";

/// Picks "Change password" from the main menu.
void chooseChangePassword(MainForm& form) {
    // The call returns only after the menu has closed. The tests create their WindowStep objects
    // before it, so that the form and the boxes that follow find a step already waiting.
    EXPECT_TRUE(e2e::chooseFromMainMenu(form, QStringLiteral("Change password")))
        << "no enabled \"Change password\" in the main menu";
}

/// How often bob has seen alice come online (or, with " unavailable", go).
size_t bobSawAlice(E2eSession& session, const std::string& type = " available") {
    size_t seen = 0;
    for (const std::string& line : session.bob().lines()) {
        // Each matching line adds 1. The space at the start of the type matters: " available" is
        // not contained in "presence alice@localhost/x unavailable", while "available" would be.
        // Every available presence counts, a changed show included, so callers compare two counts
        // and do not read one as a number of sign-ins.
        seen += line.rfind("presence alice@localhost/", 0) == 0 && line.find(type) != std::string::npos;
    }
    return seen;
}

class PasswordChangeEndToEndTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs against a
    // half-started session.
    void SetUp() override { ASSERT_TRUE(session_.start()) << session_.failure(); }

    E2eSession session_;
};

TEST_F(PasswordChangeEndToEndTest, TheNewPasswordIsTheOnlyOneThatSignsInAgain) {
    // Stored before the program is created, because it signs in alone with the remembered account.
    session_.saveAliceAccount();
    RunningProgram rig;
    ASSERT_TRUE(E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
    // Without the subscription bob would get no presence from alice, and his lines are what later
    // shows her going and coming back.
    rig.engine().allowAndRequestSubscription(u"bob@localhost");
    ASSERT_TRUE(session_.bob().waitFor("presence alice@localhost/", 10s)) << session_.bob().output();

    // Cancel sends nothing and changes nothing.
    WindowStep cancel(QStringLiteral("dataForm"), [](QWidget* form) {
        E2eSession::screenshotScreen(QStringLiteral("e2e_password_form"));
        // The form's buttons are found by object name: "2" cancels here, and "1" accepts in the
        // steps further down.
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
    });
    chooseChangePassword(rig.form());
    // Closing the form is not enough. The pending flag must be down as well, so that the second
    // choice from the menu starts with no change under way.
    ASSERT_TRUE(
        E2eSession::runUntil([&] { return cancel.done && !rig.form().forms().changePasswordPending(); }));
    EXPECT_EQ(settings().password, String(u"alice-secret"));

    // The change: the server's form, the new password, the confirmation.
    QString confirmation;
    WindowStep fill(QStringLiteral("dataForm"), [](QWidget* form) {
        QLineEdit* password = editLabelled(form, QStringLiteral("New password"));
        QLineEdit* repeat = editLabelled(form, QStringLiteral("Repeat new password"));
        ASSERT_TRUE(password != nullptr && repeat != nullptr);
        QTest::keyClicks(password, QString::fromLatin1(kNewPassword));
        QTest::keyClicks(repeat, QString::fromLatin1(kNewPassword));
        // The typed text is painted before the picture is taken, and the picture before the click
        // that sends the form.
        form->repaint();
        QApplication::processEvents();
        testsupport::saveScreenshot(form, QStringLiteral("e2e_password_form_filled"));
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    // Set up together with fill, before the menu is opened: fill answers the form, and its click
    // leads to the box this one answers. The text is copied out before the click, as the box may
    // be gone when the test compares it.
    WindowStep confirm(QStringLiteral("messageBox"), [&](QWidget* box) {
        confirmation = boxText(box);
        E2eSession::screenshotScreen(QStringLiteral("e2e_password_changed"));
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    chooseChangePassword(rig.form());
    ASSERT_TRUE(E2eSession::runUntil([&] { return confirm.done; })) << session_.server().log();
    EXPECT_TRUE(fill.done);
    EXPECT_EQ(confirmation, QStringLiteral("Password has been changed"));
    // The new password must reach both the stored settings and the field of the login panel;
    // otherwise the next sign-in from either would offer the old one.
    EXPECT_EQ(settings().password, String::fromUtf8(kNewPassword));
    auto* passwordEdit = qobject_cast<QLineEdit*>(E2eSession::findWidget("passwordEdit"));
    ASSERT_NE(passwordEdit, nullptr);
    EXPECT_EQ(passwordEdit->text(), QString::fromLatin1(kNewPassword));

    // Signed out, the old password is refused. Bob's count of her arrivals is taken once he saw her go, so
    // that a late line of the first session is not taken for her coming back.
    rig.form().onStatusCommand(kStatusSignOut, String());
    ASSERT_TRUE(E2eSession::runUntil([&] { return rig.panel()->isVisible(); }));
    ASSERT_TRUE(E2eSession::runUntil([&] { return bobSawAlice(session_, " unavailable") > 0; }))
        << session_.bob().output();
    const size_t arrivals = bobSawAlice(session_);
    passwordEdit->setText(QStringLiteral("alice-secret"));
    // Ready before the button is clicked, so that the box announcing the refusal gets closed and
    // cannot hold up the test.
    WindowStep refusal(QStringLiteral("messageBox"), [](QWidget* box) { box->close(); });
    qobject_cast<QPushButton*>(E2eSession::findWidget("signInButton"))->click();
    ASSERT_TRUE(E2eSession::runUntil([&] {
        auto* message = qobject_cast<QLabel*>(E2eSession::findWidget("loginMessage"));
        // All parts are awaited together: the box was handled, the login message shows, and the
        // connection is back offline. The next attempt then starts from a finished one.
        return refusal.done && message != nullptr && message->isVisible() &&
               rig.form().connectionState() == ConnectionControl::kOffline;
    })) << session_.server().log();

    // The new one signs in, and bob sees alice back.
    passwordEdit->setText(QString::fromLatin1(kNewPassword));
    qobject_cast<QPushButton*>(E2eSession::findWidget("signInButton"))->click();
    ASSERT_TRUE(E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
    // The refused attempt adds nothing to bob's count, since a client that has not authenticated
    // sends no presence. One more line than arrivals can thus only come from the sign-in with the
    // new password.
    EXPECT_TRUE(E2eSession::runUntil([&] { return bobSawAlice(session_) > arrivals; }))
        << session_.bob().output();
    rig.panel()->window()->repaint();
    QApplication::processEvents();
    E2eSession::screenshotScreen(QStringLiteral("e2e_password_signed_in_again"));
}

/// The program against ejabberd, whose password rule refuses weak passwords.
class RefusedPasswordChangeTest : public e2e::EjabberdProgramTest {
protected:
    void SetUp() override {
        // The rule is part of the server's configuration and so has to be set before start.
        server_.requirePasswordStrength(40);
        ASSERT_TRUE(server_.start()) << server_.failure();
        ASSERT_TRUE(server_.addUser("alice", "Correct-Horse-7-Battery")) << server_.failure();
        prepareProgram();
        // An ASSERT inside prepareProgram returns from that helper only. This check ends SetUp
        // too, before settings are written to a data folder that was not prepared.
        ASSERT_FALSE(HasFatalFailure());
        Settings& stored = settings();
        stored.account = u"Jabber";
        stored.username = u"alice@localhost";
        stored.password = u"Correct-Horse-7-Battery";
        stored.rememberPassword = true;
        stored.host = u"127.0.0.1";
        stored.port = String::number(server_.starttlsPort());
        stored.encryption = u"tls_always";
        stored.firstRun = false;
        saveSettings();
    }
};

TEST_F(RefusedPasswordChangeTest, TheServersReasonIsShownAndThePasswordStays) {
    RunningProgram rig;
    ASSERT_TRUE(E2eSession::runUntil([&] { return rig.ready(); }, 30s)) << server_.log();
    WindowStep fill(QStringLiteral("dataForm"), [](QWidget* form) {
        testsupport::saveScreenshot(form, QStringLiteral("e2e_password_form_ejabberd"));
        QLineEdit* password = editLabelled(form, QStringLiteral("New password"));
        QLineEdit* repeat = editLabelled(form, QStringLiteral("Repeat new password"));
        ASSERT_TRUE(password != nullptr && repeat != nullptr);
        // Both fields get the same weak text, so a mismatch between them cannot be the cause and
        // the refusal has to come from the server's rule.
        password->setText(QStringLiteral("abc"));
        repeat->setText(QStringLiteral("abc"));
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    QString reason;
    WindowStep error(QStringLiteral("messageBox"), [&](QWidget* box) {
        // Copied while the box exists; the checks run after the wait, once the click has answered
        // it.
        reason = boxText(box);
        E2eSession::screenshotScreen(QStringLiteral("e2e_password_refused"));
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    chooseChangePassword(rig.form());
    ASSERT_TRUE(E2eSession::runUntil([&] { return error.done; }, 30s)) << server_.log();
    // The text is checked at its two ends: the error condition in brackets on the first line and
    // the server's name on the last. What stands between is the server's own wording and is left
    // open.
    EXPECT_TRUE(reason.startsWith(QStringLiteral("[not-acceptable]\n"))) << reason.toStdString();
    EXPECT_TRUE(reason.endsWith(QStringLiteral("\nlocalhost"))) << reason.toStdString();
    // A refusal must leave things as they were: no change still pending, so another can be
    // started, the old password still stored, and alice still signed in.
    EXPECT_FALSE(rig.form().forms().changePasswordPending());
    EXPECT_EQ(settings().password, String(u"Correct-Horse-7-Battery"));
    EXPECT_TRUE(rig.ready());
}

}  // namespace

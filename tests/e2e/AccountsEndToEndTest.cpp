// Accounts end to end: registering a new account and recovering a password from the login panel against
// Prosody (and a registration on ejabberd, whose form differs), the connection settings taking the next
// sign-in to the direct-TLS port, adding two friends who both receive the request, and the About box.
#include "e2e/E2eSession.h"
#include "e2e/EjabberdProgramTest.h"
#include "e2e/MenuChoice.h"
#include "e2e/RunningProgram.h"
#include "e2e/WindowStep.h"
#include "servers/EjabberdServer.h"
#include "servers/SlixmppPeer.h"
#include "support/Screenshots.h"

#include "app/ButtonRows.h"
#include "app/DataFolderPreparation.h"
#include "app/MainForm.h"
#include "app/OwnStatus.h"
#include "base/DataFolders.h"
#include "base/ProgramInfo.h"
#include "data/ConfigFile.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"
#include "platform/QtText.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>

using namespace quorvalen;
using namespace std::chrono_literals;

using e2e::boxText;
using e2e::E2eSession;
using e2e::editLabelled;
using e2e::RunningProgram;
using e2e::WindowStep;

namespace {

/// A Jabber account on the test server's STARTTLS port, as the login panel stores it.
void saveJabberAccount(int port, const char16_t* username, const char16_t* password, bool remember) {
    // Changes the settings object in place and then saves it, which the tests do before they make
    // a RunningProgram. The registration domain is deliberately not the server's name:
    // answerPrompt expects the prompt to open with it, and a test can then see that the prompt
    // replaced it.
    Settings& stored = settings();
    stored.account = u"Jabber";
    stored.username = username;
    stored.password = password;
    stored.rememberPassword = remember;
    stored.host = u"127.0.0.1";
    stored.port = String::number(port);
    stored.encryption = u"tls_always";
    stored.registrationDomain = u"example.invalid";
    stored.firstRun = false;
    saveSettings();
}

/// Clicks a link of the login panel.
void clickLink(const char* name) {
    auto* link = qobject_cast<QLabel*>(E2eSession::findWidget(name));
    ASSERT_NE(link, nullptr) << name;
    ASSERT_TRUE(link->isVisible()) << name;
    // Emits the label's signal directly, which would work on a hidden label too, hence the
    // visibility check before it. A failed ASSERT leaves this helper but not the test, which then
    // goes on to its own wait.
    link->linkActivated(QStringLiteral("#"));
}

/// Answers the server prompt with the server's name.
WindowStep* answerPrompt(std::unique_ptr<WindowStep>& step, const char* picture) {
    // The step is handed to the caller's pointer because the prompt opens after this function has
    // returned. When the pointer already holds a step, the new one is built before the old one is
    // destroyed.
    step = std::make_unique<WindowStep>(QStringLiteral("serverPrompt"), [picture](QWidget* prompt) {
        auto* edit = prompt->findChild<QLineEdit*>(QStringLiteral("1036"));
        EXPECT_EQ(edit->text(), QStringLiteral("example.invalid")) << "opens with the server used last";
        // The blanks are there to be trimmed: the registration test expects the stored domain to
        // be "localhost" without them.
        edit->setText(QStringLiteral("  localhost "));
        if (picture != nullptr) {
            testsupport::saveScreenshot(prompt, QString::fromLatin1(picture));
        }
        QTest::mouseClick(prompt->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    // A borrowed pointer: step stays the owner, and filling or resetting it ends the object.
    return step.get();
}

/// Fills the server's registration form with the name and password and confirms it.
std::unique_ptr<WindowStep> fillRegistration(const QString& user, const QString& password, const char* picture) {
    // Captures by value, since the handler runs after this function has returned and references to
    // the parameters would dangle. The picture name is a bare pointer, so it has to outlive the
    // step; the callers pass string literals.
    return std::make_unique<WindowStep>(QStringLiteral("dataForm"), [=](QWidget* form) {
        QLineEdit* name = editLabelled(form, QStringLiteral("Username"));
        QLineEdit* secret = editLabelled(form, QStringLiteral("Password"));
        // A failure returns from the handler before the click, so the form is left unconfirmed and
        // the test's own wait has to end it.
        ASSERT_TRUE(name != nullptr && secret != nullptr) << "no user name or password field";
        QTest::keyClicks(name, user);
        QTest::keyClicks(secret, password);
        // Paints the typed text and works off pending events, so that the picture shows the filled
        // form.
        form->repaint();
        QApplication::processEvents();
        if (picture != nullptr) {
            testsupport::saveScreenshot(form, QString::fromLatin1(picture));
        }
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
}

/// Notes the message box's title and text, saves its picture and closes it. A box over a form that is still
/// open is the form refusing its own input: the form is cancelled too, so that the test ends.
std::unique_ptr<WindowStep> readBox(QString& title, QString& text, const char* picture) {
    // Title and text are references to the caller's strings, which must outlive the step, and a
    // later box read into the same strings overwrites them. Unlike in the helpers above, picture
    // is used without a null check, so it has to be a name.
    return std::make_unique<WindowStep>(QStringLiteral("messageBox"), [&title, &text, picture](QWidget* box) {
        title = box->windowTitle();
        text = boxText(box);
        testsupport::saveScreenshot(box, QString::fromLatin1(picture));
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        // A form that has been closed may still be in the list of top-level widgets, so visibility
        // decides whether it counts as open.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QStringLiteral("dataForm") && window->isVisible()) {
                ADD_FAILURE() << "the form refused its input: " << text.toStdString();
                window->close();
            }
        }
    });
}

/// The "password" attribute of the settings file: empty unless the password is remembered.
std::string storedPasswordAttribute() {
    // Reads the file rather than settings(), because the password in memory says nothing about
    // what was written to disk.
    const std::string text = testsupport::readFile(configFolder().toUtf8() + "settings.txt");
    // The leading blank keeps the search from matching an attribute whose name merely ends in
    // "password". The text searched for is 11 characters long: with " password='abc'" at 0 the
    // value starts at 11, the closing quote is at 14, and the length is 14 - 0 - 11 = 3. A missing
    // attribute gives "(none)" and an empty one gives "", so a caller can tell them apart.
    const std::size_t at = text.find(" password='");
    return at == std::string::npos ? std::string("(none)")
                                   : text.substr(at + 11, text.find('\'', at + 11) - at - 11);
}

// Tests for null first, so it can be polled by runUntil before the login panel has been made.
bool panelShown() {
    return RunningProgram::panel() != nullptr && RunningProgram::panel()->isVisible();
}

// GoogleTest makes a new fixture object for each test, so accounts registered or settings changed
// in one session do not rely on another test's. carol is there for the friends test and charlie
// for the refused registration; alice and bob are used without being added here.
class AccountsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.start([](testservers::ProsodyServer& server) {
            // charlie's name is long enough for the service's rules, so only the server can refuse it.
            return server.addUser("carol", "carol-secret") && server.addUser("charlie", "charlie-secret");
        })) << session_.failure();
    }

    // As a member it outlives the RunningProgram that each test holds as a local, so the program
    // is gone before the session ends.
    E2eSession session_;
};

// Runs two registrations in one program: the first is refused and must leave it signed out with
// its old account, the second must succeed from that state.
TEST_F(AccountsEndToEndTest, ATakenNameIsRefusedAndANewAccountIsRegisteredAndSignedInto) {
    saveJabberAccount(session_.server().starttlsPort(), u"", u"", false);
    RunningProgram rig;
    ASSERT_TRUE(E2eSession::runUntil(panelShown));

    // charlie exists already.
    std::unique_ptr<WindowStep> prompt;
    // The steps for prompt, form and box are all set up before the link is clicked, since the test
    // does not touch these windows itself afterwards and just waits for the last of them.
    answerPrompt(prompt, "e2e_register_server_prompt");
    auto taken = fillRegistration(QStringLiteral("charlie"), QStringLiteral("charlie-2-secret"), nullptr);
    QString title;
    QString text;
    auto refusal = readBox(title, text, "e2e_register_taken");
    clickLink("registerLink");
    ASSERT_TRUE(E2eSession::runUntil([&] { return refusal->done; }, 30s)) << session_.server().log();
    // The wait above looks at the box alone; this shows that the prompt and the form were answered
    // on the way.
    EXPECT_TRUE(prompt->done && taken->done);
    EXPECT_EQ(title, QStringLiteral("Error"));
    EXPECT_EQ(text, QStringLiteral("Username already exists!"));
    EXPECT_TRUE(rig.form().loggedOff());
    EXPECT_EQ(settings().username, String()) << "the account from before is back";
    EXPECT_EQ(settings().registrationDomain, String(u"localhost")) << "the prompt stored the trimmed name";

    // A free name: the server's form, the welcome, and the program signs in as the new user.
    settings().registrationDomain = u"example.invalid";
    // The domain was put back just above because the first round stored "localhost", while
    // answerPrompt expects the prompt to open with "example.invalid".
    answerPrompt(prompt, nullptr);
    auto fresh = fillRegistration(QStringLiteral("newbie"), QStringLiteral("newbie-secret"), "e2e_register_form");
    auto welcome = readBox(title, text, "e2e_register_welcome");
    clickLink("registerLink");
    // Closing the welcome box is not enough: the checks below read the signed-in address, so the
    // wait also needs the program to be ready.
    ASSERT_TRUE(E2eSession::runUntil([&] { return welcome->done && rig.ready(); }, 30s)) << session_.server().log();
    EXPECT_EQ(title, QStringLiteral("Welcome!"));
    EXPECT_EQ(text, QStringLiteral("Account has been registered"));
    EXPECT_EQ(rig.engine().getBareJid(), String(u"newbie@localhost"));
    EXPECT_EQ(settings().username, String(u"newbie@localhost"));
    EXPECT_EQ(storedPasswordAttribute(), "(none)") << "the password is not remembered";
    QApplication::processEvents();
    E2eSession::screenshotScreen(QStringLiteral("e2e_register_signed_in"));

    // The server knows the new account: bob sees it come online once it asks for his presence.
    rig.engine().allowAndRequestSubscription(u"bob@localhost");
    EXPECT_TRUE(session_.bob().waitFor("subscribe newbie@localhost", 10s)) << session_.bob().output();
}

// The account has a name but no password, and the program is expected to stop at the login panel,
// where the recovery link is. Recovery must leave it there, still signed out.
TEST_F(AccountsEndToEndTest, RecoveryOfAForgottenPasswordReportsTheMailSent) {
    saveJabberAccount(session_.server().starttlsPort(), u"alice@localhost", u"", false);
    RunningProgram rig;
    ASSERT_TRUE(E2eSession::runUntil(panelShown));
    std::unique_ptr<WindowStep> prompt;
    answerPrompt(prompt, "e2e_recovery_server_prompt");
    // fillRegistration does not fit here: this form's field is looked up by the lower-case label
    // "username", and no password is typed.
    WindowStep form(QStringLiteral("dataForm"), [](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Password recovery"));
        QLineEdit* name = editLabelled(dialog, QStringLiteral("username"));
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, QStringLiteral("alice"));
        testsupport::saveScreenshot(dialog, QStringLiteral("e2e_recovery_form"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    QString title;
    QString text;
    auto sent = readBox(title, text, "e2e_recovery_sent");
    clickLink("forgotPasswordLink");
    ASSERT_TRUE(E2eSession::runUntil([&] { return sent->done; }, 30s)) << session_.server().log();
    EXPECT_TRUE(form.done);
    EXPECT_EQ(title, QStringLiteral("Password recovery"));
    EXPECT_EQ(text, QStringLiteral("Recovery information has been sent to your email"));
    EXPECT_TRUE(rig.form().loggedOff());
    EXPECT_TRUE(RunningProgram::panel()->isVisible());
}

// Signs in with the saved account first, changes encryption and port in the dialog, then signs out
// and in again, so that the second sign-in has to work with the new values.
TEST_F(AccountsEndToEndTest, ConnectionSettingsTakeTheNextSignInToTheDirectTlsPort) {
    session_.saveAliceAccount();
    RunningProgram rig;
    ASSERT_TRUE(E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();

    const QString port = QString::number(session_.server().directTlsPort());
    bool chosen = false;
    WindowStep edit(QStringLiteral("connectionSettings"), [&](QWidget* dialog) {
        auto* link = dialog->findChild<QLabel*>(QStringLiteral("1048"));
        chosen = e2e::chooseFromMenu([link] { link->linkActivated(QStringLiteral("#")); },
                                     QStringLiteral("SSL (always)"), QStringLiteral("e2e_connection_settings_menu"));
        auto* portEdit = dialog->findChild<QLineEdit*>(QStringLiteral("1049"));
        // Set after the menu choice, so that this text is what the field holds at the click,
        // whatever the choice did to it.
        portEdit->setText(port);
        dialog->repaint();
        QApplication::processEvents();
        testsupport::saveScreenshot(dialog, QStringLiteral("e2e_connection_settings"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    ASSERT_TRUE(e2e::chooseFromMainMenu(rig.form(), QStringLiteral("Connection settings")));
    ASSERT_TRUE(E2eSession::runUntil([&] { return edit.done; }));
    EXPECT_TRUE(chosen);
    EXPECT_EQ(settings().encryption, String(u"ssl_always"));
    EXPECT_EQ(settings().port, fromQString(port));

    // The present connection was made with the earlier settings, so a fresh sign-in is needed to
    // try the new port. Waiting for the panel keeps the click from coming before the sign-out has
    // shown.
    rig.form().onStatusCommand(kStatusSignOut, String());
    ASSERT_TRUE(E2eSession::runUntil([&] { return RunningProgram::panel()->isVisible(); }));
    qobject_cast<QPushButton*>(E2eSession::findWidget("signInButton"))->click();
    ASSERT_TRUE(E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
    EXPECT_EQ(rig.engine().getBareJid(), String(u"alice@localhost"));
}

TEST_F(AccountsEndToEndTest, AddingTwoFriendsAsksBothAndAboutShowsTheVersion) {
    // The session supplies a peer for bob only, so carol gets her own here. It is signed in before
    // the program starts, ready to receive the request.
    testservers::SlixmppPeer carol;
    ASSERT_TRUE(carol.start(session_.server(), "carol@localhost/peer", "carol-secret")) << carol.failure();
    session_.saveAliceAccount();
    RunningProgram rig;
    ASSERT_TRUE(E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();

    // Both steps below wait for a window named "addFriends", and this tells its two pages apart:
    // the edit is visible on the entry page and hidden on the confirmation. With the edit hidden,
    // page(dialog, true) is true and page(dialog, false) is false.
    const auto page = [](QWidget* dialog, bool confirmation) {
        return dialog->findChild<QPlainTextEdit*>(QStringLiteral("1020"))->isVisible() != confirmation;
    };
    WindowStep entry(
        QStringLiteral("addFriends"),
        [](QWidget* dialog) {
            auto* edit = dialog->findChild<QPlainTextEdit*>(QStringLiteral("1020"));
            // Typing replaces the selection, so text already in the edit does not end up among the
            // addresses.
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("bob@localhost, carol@localhost"));
            testsupport::saveScreenshot(dialog, QStringLiteral("e2e_add_friends_entry"));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        },
        [&](QWidget* dialog) { return page(dialog, false); });
    // Doubles as the signal that the confirmation page was read: it stays empty until the second
    // step fills it.
    QString invited;
    WindowStep done(
        QStringLiteral("addFriends"),
        [&](QWidget* dialog) {
            invited = dialog->findChild<QLabel*>(QStringLiteral("1018"))->text();
            testsupport::saveScreenshot(dialog, QStringLiteral("e2e_add_friends_invited"));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
        },
        [&](QWidget* dialog) { return page(dialog, true); });
    rig.form().onMainButton(kCommandAdd, Rect{});
    // Checked without a wait, so the entry page has to be answered before onMainButton returns.
    // The confirmation may come later and is waited for.
    EXPECT_TRUE(entry.done);
    ASSERT_TRUE(E2eSession::runUntil([&] { return !invited.isEmpty(); }));
    EXPECT_TRUE(invited.startsWith(QStringLiteral("Hooray! 2 people will be added"))) << invited.toStdString();
    EXPECT_TRUE(session_.bob().waitFor("subscribe alice@localhost", 10s)) << session_.bob().output();
    EXPECT_TRUE(carol.waitFor("subscribe alice@localhost", 10s)) << carol.output();

    QString about;
    WindowStep box(QStringLiteral("aboutBox"), [&](QWidget* dialog) {
        dialog->repaint();
        QApplication::processEvents();
        E2eSession::screenshotScreen(QStringLiteral("e2e_about"));
        testsupport::saveScreenshot(dialog, QStringLiteral("e2e_about_box"));
        // The title is copied before the click that closes the box, and compared after the wait.
        about = dialog->windowTitle();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    ASSERT_TRUE(e2e::chooseFromMainMenu(rig.form(), QStringLiteral("About...")));
    ASSERT_TRUE(E2eSession::runUntil([&] { return box.done; }));
    EXPECT_EQ(about, QStringLiteral("About"));
}

/// The program against ejabberd, whose registration form is its own.
class EjabberdRegistrationTest : public e2e::EjabberdProgramTest {
protected:
    // The server starts first because its port goes into the account. An ASSERT that fails inside
    // prepareProgram returns from that function alone, so HasFatalFailure is asked before going
    // on. The password is to be remembered here, unlike in the Prosody registration, which expects
    // no stored attribute.
    void SetUp() override {
        ASSERT_TRUE(server_.start()) << server_.failure();
        prepareProgram();
        ASSERT_FALSE(HasFatalFailure());
        saveJabberAccount(server_.starttlsPort(), u"", u"", true);
    }
};

TEST_F(EjabberdRegistrationTest, TheServersFormRegistersTheAccount) {
    RunningProgram rig;
    ASSERT_TRUE(E2eSession::runUntil(panelShown));
    std::unique_ptr<WindowStep> prompt;
    answerPrompt(prompt, nullptr);
    auto form = fillRegistration(QStringLiteral("newbie"), QStringLiteral("Newbie-Secret-42"),
                                 "e2e_register_form_ejabberd");
    QString title;
    QString text;
    auto welcome = readBox(title, text, "e2e_register_welcome_ejabberd");
    clickLink("registerLink");
    ASSERT_TRUE(E2eSession::runUntil([&] { return welcome->done && rig.ready(); }, 40s)) << server_.log();
    EXPECT_EQ(text, QStringLiteral("Account has been registered"));
    EXPECT_EQ(rig.engine().getBareJid(), String(u"newbie@localhost"));
    // Checks that a value is there, not what it is: the test does not depend on the form in which
    // the password is stored.
    const std::string stored = storedPasswordAttribute();
    EXPECT_TRUE(stored != "(none)" && !stored.empty()) << "a remembered password is stored";
}

}  // namespace

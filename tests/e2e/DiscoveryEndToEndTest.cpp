// The service-discovery browser end to end: the program's controller and windows, the real engine, Prosody
// with its rooms (joined from the browser; bob's client sees alice enter) and directory search (bob publishes
// the vCard the search finds), and ejabberd, whose discovery lists its ad-hoc commands.
#include "e2e/DiscoBrowser.h"
#include "e2e/E2eSession.h"
#include "e2e/RunningProgram.h"
#include "e2e/EjabberdProgramTest.h"
#include "e2e/WindowStep.h"
#include "support/PointerInput.h"
#include "support/Screenshots.h"

#include "app/ChatRooms.h"
#include "app/ChatWindows.h"
#include "app/MainForm.h"
#include "app/MucInfo.h"
#include "data/Settings.h"
#include "ui/dialogs/DiscoDrawableItem.h"
#include "ui/dialogs/DiscoItemsView.h"
#include "ui/toolkit/ScrollView.h"
#include "ui/views/ChatView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

using namespace quorvalen;
using namespace std::chrono_literals;

using e2e::E2eSession;
using e2e::RunningProgram;
using e2e::WindowStep;
using e2e::boxText;
using e2e::editLabelled;
using e2e::disco::browser;
using e2e::disco::clickRow;
using e2e::disco::pageShown;
using e2e::disco::rowTexts;

namespace {

// Both tests hand this number to runCommand() to open the browser, then wait for the page titled
// "Service discovery".
constexpr int kCommandServiceDiscovery = 25;

/// True once the room sent alice's own presence back: she is an occupant.
bool aliceInRoom(const MainForm& form, const String& roomJid) {
    const MucInfo* info = form.rooms().findRoom(roomJid);
    // The null test comes first because this is polled from before the room is known, when
    // findRoom() has nothing to return. A recorded join time alone is not enough: ownPresenceSeen
    // must hold too.
    return info != nullptr && info->joinedAt > 0 && info->ownPresenceSeen;
}

// The condition given to runUntil() is never true, so the event loop runs for the full 300 ms and
// pending painting reaches the screen before it is captured. The browser must exist, since its
// pointer is used unchecked.
void picture(const QString& name) {
    browser()->repaint();
    E2eSession::runUntil([] { return false; }, 300ms);
    E2eSession::screenshotScreen(name);
}

// GoogleTest builds a new fixture for each test, so each has its own session. The session is a
// member and the programs are locals of the test body, so it outlives them.
class DiscoveryEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session_.start()) << session_.failure(); }

    E2eSession session_;
};

TEST_F(DiscoveryEndToEndTest, BrowsesSearchesJoinsARoomAndKeepsAnAddedServer) {
    // Bob's vCard has to be published before alice searches, so the test waits for his client to
    // report it.
    ASSERT_TRUE(session_.bob().command("vcard - Bob Builder"));
    ASSERT_TRUE(session_.bob().waitFor("vcard_published", 10s)) << session_.bob().output();
    session_.saveAliceAccount();
    {
        // The inner block ends this program before the second one is constructed below; only one
        // runs at a time.
        RunningProgram rig;
        ASSERT_TRUE(E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
        // Emptied before the browser opens, so that the comparison after adding can demand exactly
        // one row.
        settings().discoServers.clear();
        rig.form().runCommand(kCommandServiceDiscovery);
        ASSERT_TRUE(E2eSession::runUntil([] { return pageShown(QStringLiteral("Service discovery")); }));

        // "&Add" a server: it is the last row and saved at once.
        WindowStep add(QStringLiteral("inputBox"), [](QWidget* box) {
            QTest::keyClicks(box->findChild<QLineEdit*>(QStringLiteral("1042")), QStringLiteral("localhost"));
            QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        });
        // The step for the input box is set up before this call, and its done flag is asserted
        // right after it without waiting: the box must have been filled in and closed by the time
        // trigger() returns.
        browser()->findChild<QAction*>(QStringLiteral("discoAdd"))->trigger();
        ASSERT_TRUE(add.done);
        EXPECT_EQ(rowTexts(), QStringList{QStringLiteral("localhost")});

        // The server's page: registration, search and its rooms.
        clickRow(QStringLiteral("localhost"));
        // clickRow() looks its text up among the rows of the page then shown, so each click that
        // leads to a new page is followed by a wait for that page's title.
        ASSERT_TRUE(E2eSession::runUntil([] { return pageShown(QStringLiteral("localhost")); }))
            << session_.server().log();
        // One copy serves the three checks. They ask for membership, not equality, so other rows
        // the server lists do no harm.
        const QStringList rows = rowTexts();
        EXPECT_TRUE(rows.contains(QStringLiteral("@Register"))) << rows.join(u',').toStdString();
        EXPECT_TRUE(rows.contains(QStringLiteral("@Search"))) << rows.join(u',').toStdString();
        EXPECT_TRUE(rows.contains(QStringLiteral("conference.localhost"))) << rows.join(u',').toStdString();
        picture(QStringLiteral("e2e_disco_localhost"));

        // The directory: its form, then a page of results.
        WindowStep search(QStringLiteral("dataForm"), [](QWidget* form) {
            QLineEdit* email = editLabelled(form, QStringLiteral("email"));
            // A failed assertion here returns from the lambda only, not from the test; it keeps
            // the null field from being typed into.
            ASSERT_NE(email, nullptr);
            QTest::keyClicks(email, QStringLiteral("bob@localhost"));
            QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        });
        clickRow(QStringLiteral("@Search"));
        ASSERT_TRUE(E2eSession::runUntil([] { return pageShown(QStringLiteral("Search results (localhost)")); }))
            << session_.server().log();
        EXPECT_TRUE(search.done);
        // Fatal, because the next line indexes the first row. That row is matched by its
        // beginning, as a row shows the item's name when it has one and more may follow the
        // address.
        ASSERT_EQ(rowTexts().size(), 1);
        EXPECT_TRUE(rowTexts()[0].startsWith(QStringLiteral("bob@localhost"))) << rowTexts()[0].toStdString();
        picture(QStringLiteral("e2e_disco_search_results"));

        // Back leads to the server's page again.
        browser()->findChild<QAction*>(QStringLiteral("discoBack"))->trigger();
        // Checked without waiting: the earlier page must be back, titled and enabled, when
        // trigger() returns. The next click needs its rows.
        EXPECT_TRUE(pageShown(QStringLiteral("localhost")));

        // The rooms' service offers @Join: the dialog names the service as the host and leaves the room to
        // the user, who names one and is in it.
        clickRow(QStringLiteral("conference.localhost"));
        ASSERT_TRUE(E2eSession::runUntil([] { return pageShown(QStringLiteral("conference.localhost")); }))
            << session_.server().log();
        QString roomOffered;
        QString hostOffered;
        WindowStep join(QStringLiteral("joinRoomDialog"), [&](QWidget* dialog) {
            // Both fields are read before anything is typed, so they hold what the dialog offered.
            // keyClicks() adds to the text already there, so the room becomes exactly "lobby" only
            // if the field was empty.
            roomOffered = dialog->findChild<QLineEdit*>(QStringLiteral("1038"))->text();
            hostOffered = dialog->findChild<QLineEdit*>(QStringLiteral("1036"))->text();
            EXPECT_FALSE(testsupport::saveScreenshot(dialog, QStringLiteral("e2e_disco_join_dialog")).isNull());
            QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("1038")), QStringLiteral("lobby"));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        });
        clickRow(QStringLiteral("@Join"));
        ASSERT_TRUE(E2eSession::runUntil([&] { return join.done; })) << rowTexts().join(u',').toStdString();
        EXPECT_EQ(hostOffered, QStringLiteral("conference.localhost"));
        EXPECT_EQ(roomOffered, QString());
        // The typed room and the offered host joined: "lobby" and "conference.localhost".
        constexpr const char16_t* kLobby = u"lobby@conference.localhost";
        ASSERT_TRUE(E2eSession::runUntil([&] { return aliceInRoom(rig.form(), kLobby); }))
            << session_.server().log();
        // Not null here: the wait above ended with this same lookup succeeding, and no events have
        // run since.
        const MucInfo* lobby = rig.form().rooms().findRoom(kLobby);
        auto* window = dynamic_cast<ChatView*>(rig.form().chats().findChatView(lobby->room.get()));
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        // The server agrees: bob entering the room is told alice is there.
        ASSERT_TRUE(session_.bob().command("join lobby@conference.localhost/bobby"));
        // The lines are fetched again at each poll, so those that arrived meanwhile count. The
        // test typed no nickname in the join dialog, so "/alice" also checks the one the program
        // used.
        const auto bobSeesAlice = [&] {
            const std::vector<std::string> lines = session_.bob().lines();
            return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                return line.starts_with("presence lobby@conference.localhost/alice available");
            });
        };
        EXPECT_TRUE(E2eSession::runUntil(bobSeesAlice)) << session_.bob().output();
    }
    // A new start of the program still lists the added server.
    RunningProgram again;
    ASSERT_TRUE(E2eSession::runUntil([&] { return again.ready(); })) << session_.server().log();
    again.form().runCommand(kCommandServiceDiscovery);
    ASSERT_TRUE(E2eSession::runUntil([] { return pageShown(QStringLiteral("Service discovery")); }));
    // Exact equality shows that the entry was neither lost nor listed twice.
    EXPECT_EQ(rowTexts(), QStringList{QStringLiteral("localhost")});
}

/// The program signed in to ejabberd, whose server page lists its commands.
class CommandEndToEndTest : public e2e::EjabberdProgramTest {
protected:
    void SetUp() override {
        server_.reportCommands();
        startWithAlice("alice-secret");
        // The server is put in the list directly instead of through the Add dialog, and saved
        // before the test body constructs the program.
        settings().discoServers = {u"localhost"};
        saveSettings();
    }
};

TEST_F(CommandEndToEndTest, AnAdHocCommandShowsItsNote) {
    RunningProgram rig;
    ASSERT_TRUE(E2eSession::runUntil([&] { return rig.ready(); }, 30s)) << server_.log();
    rig.form().runCommand(kCommandServiceDiscovery);
    ASSERT_TRUE(E2eSession::runUntil([] { return pageShown(QStringLiteral("Service discovery")); }));
    clickRow(QStringLiteral("localhost"));
    ASSERT_TRUE(E2eSession::runUntil([] { return pageShown(QStringLiteral("localhost")); }, 30s)) << server_.log();
    clickRow(QStringLiteral("Commands"));
    ASSERT_TRUE(E2eSession::runUntil([] { return pageShown(QStringLiteral("Commands")); }, 30s))
        << rowTexts().join(u',').toStdString() << server_.log();
    // Filled by reference inside the step and compared after it is done, so they are declared
    // before it and outlive it.
    QString note;
    QString title;
    WindowStep box(QStringLiteral("messageBox"), [&](QWidget* window) {
        note = boxText(window);
        title = window->windowTitle();
        E2eSession::screenshotScreen(QStringLiteral("e2e_disco_command_note"));
        // The text, title and picture are taken first, while the box is still open.
        window->close();
    });
    clickRow(QStringLiteral("Ping"));
    ASSERT_TRUE(E2eSession::runUntil([&] { return box.done; }, 30s)) << server_.log();
    EXPECT_EQ(note, QStringLiteral("Pong"));
    EXPECT_EQ(title, QStringLiteral("localhost"));
    // Once the note has been shown and closed, discovery must not be left waiting.
    EXPECT_FALSE(rig.form().discovery().waiting());
}

}  // namespace

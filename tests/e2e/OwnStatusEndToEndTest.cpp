// The own status end to end: the program's controller and main window with its status panel, the real
// engine, Prosody and bob's client, who sees alice's show and message change; the reconnect countdown while
// the server is down.
#include "e2e/E2eSession.h"

#include "support/Screenshots.h"

#include "app/ConnectionControl.h"
#include "app/FastXmppConnection.h"
#include "app/MainForm.h"
#include "platform/QtText.h"
#include "ui/views/ProgramMainForm.h"
#include "ui/views/StatusPanel.h"
#include "xmpp/FastXmpp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

// A fresh fixture, and so a fresh server and data folder, serves each test. program_ is declared
// after session_ and is therefore destroyed first, while the server and the folder it uses are
// still there.
class OwnStatusEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session_.start()) << session_.failure(); }

    MainForm& form() const { return program_->mainForm(); }
    bool ready() const { return form().connectionState() == ConnectionControl::kReady; }
    // The cast is unchecked: it holds only while the form has a connection and that connection is
    // a FastXmppConnection. The tests call this once signed in.
    FastXmpp& engine() const { return static_cast<FastXmppConnection*>(form().connection())->xmpp(); }
    // Looked up again at each call, so no pointer is kept between steps. A missing widget, or one
    // of another class under that name, gives null; start checks this once for the helpers that
    // use the panel directly.
    StatusPanel* panel() const { return dynamic_cast<StatusPanel*>(e2e::E2eSession::findWidget("statusPanel")); }
    std::string statusText() const { return panel()->state().statusText.toUtf8(); }
    void start() {
        program_ = std::make_unique<ProgramMainForm>();
        program_->showMainWindow();
        ASSERT_NE(panel(), nullptr);
    }
    /// The whole screen, with the panel's last change painted.
    void shootScreen(const char* name) const {
        // repaint draws the panel at once, but the grab reads the screen and not the widget, so
        // pending events are processed before it is taken.
        panel()->repaint();
        QApplication::processEvents();
        e2e::E2eSession::screenshotScreen(QString::fromLatin1(name));
    }
    void shootPanel(const char* name) const {
        panel()->repaint();
        testsupport::saveScreenshot(panel(), QString::fromLatin1(name));
    }
    /// Whether the last presence of alice's that bob saw has that show and status ("presence <from> <type>
    /// <show> <status>", the status possibly empty).
    bool bobSees(const std::string& show, const std::string& status) {
        const std::vector<std::string> lines = session_.bob().lines();
        // Read from the newest line back. The first one from alice decides the answer, so an older
        // presence that happens to match does not count once she has sent another.
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            if (line->rfind("presence alice@localhost/", 0) != 0) {
                continue;
            }
            // For "presence alice@localhost/x available away At lunch" the four words end with
            // "away" in shown, and getline leaves " At lunch" in rest.
            std::istringstream words(*line);
            std::string verb, from, type, shown, rest;
            words >> verb >> from >> type >> shown;
            std::getline(words, rest);
            // Spaces at both ends are cut, so " At lunch" compares as "At lunch". A presence
            // without a status leaves nothing but spaces or nothing at all; npos then stands for
            // an empty status.
            const size_t begin = rest.find_first_not_of(' ');
            rest = begin == std::string::npos ? std::string() : rest.substr(begin, rest.find_last_not_of(' ') - begin + 1);
            return shown == show && rest == status;
        }
        return false;
    }

    e2e::E2eSession session_;
    std::unique_ptr<ProgramMainForm> program_;
};

TEST_F(OwnStatusEndToEndTest, ThePanelFollowsSigningInAndBobSeesTheShowAndMessageChosenThere) {
    session_.saveAliceAccount("");
    start();
    EXPECT_EQ(statusText(), "Offline");
    shootPanel("e2e_status_offline");

    auto* user = qobject_cast<QLineEdit*>(e2e::E2eSession::findWidget("usernameEdit"));
    auto* password = qobject_cast<QLineEdit*>(e2e::E2eSession::findWidget("passwordEdit"));
    auto* signIn = qobject_cast<QPushButton*>(e2e::E2eSession::findWidget("signInButton"));
    ASSERT_TRUE(user != nullptr && password != nullptr && signIn != nullptr);
    user->setText(QString::fromLatin1(e2e::E2eSession::kAlice));
    password->setText(QString::fromLatin1(e2e::E2eSession::kAlicePassword));
    signIn->click();

    // Each step of signing in shows while it lasts (a fast one may pass between two looks).
    const std::vector<std::string> steps = {"Connecting", "Authorizing", "Loading contacts", "Online"};
    std::vector<std::string> seen;
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        const std::string text = statusText();
        // Only changes are recorded, so a text that lasts over many looks is stored and pictured
        // once. A third text "Loading contacts" gives the picture e2e_status_3_Loading_contacts.
        if (seen.empty() || seen.back() != text) {
            seen.push_back(text);
            std::string name = "e2e_status_" + std::to_string(seen.size()) + "_" + text;
            std::replace(name.begin(), name.end(), ' ', '_');
            shootPanel(name.c_str());
        }
        return ready() && text == "Online";
    })) << session_.server().log();
    // Checks that the seen texts keep the order of steps while allowing gaps. With "Connecting",
    // "Loading contacts" and "Online" seen, next goes 0, 2, 3. It never moves back, so
    // "Authorizing" after "Online" would run it to 4 and fail, as would each text after that.
    size_t next = 0;
    for (const std::string& text : seen) {
        while (next < steps.size() && steps[next] != text) {
            ++next;
        }
        EXPECT_LT(next, steps.size()) << "unexpected or out of order: " << text;
    }
    // The loop above would let a missing first step pass; this line requires that the first text
    // seen after the click is "Connecting".
    EXPECT_EQ(seen.front(), "Connecting");
    EXPECT_EQ(panel()->state().name, String(u"alice@localhost"));

    // Presence goes only to subscribed contacts, so bob's client can report alice's show and
    // message only after this subscription. The wait below proves that the first presence has
    // arrived.
    engine().allowAndRequestSubscription(u"bob@localhost");
    ASSERT_TRUE(session_.bob().waitFor("presence alice@localhost/", 10s)) << session_.bob().output();

    // Away from the status menu, opened by a click on the arrow.
    bool chosen = false;
    // The timer is running before the arrow is clicked, because a menu that runs its own event
    // loop would hold up the mouse calls below until it closes. The entry is then picked from
    // inside that loop.
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Until the menu is up the tick does nothing and the next one looks again. After the
        // choice, chosen keeps later ticks from clicking a second time.
        if (menu == nullptr || chosen) {
            return;
        }
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Away")) {
                chosen = true;
                e2e::E2eSession::screenshotScreen(QStringLiteral("e2e_status_menu"));
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
                return;
            }
        }
    });
    chooser.start(50);
    const QPoint arrow = panel()->arrowRect().toQRect().center();
    QTest::mousePress(panel(), Qt::LeftButton, Qt::NoModifier, arrow);
    QTest::mouseRelease(panel(), Qt::LeftButton, Qt::NoModifier, arrow);
    // The flag alone would only show that the entry was clicked. Bob's line shows that the new
    // show went through the server, still with an empty message.
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return chosen && bobSees("away", ""); }))
        << session_.bob().output();
    chooser.stop();
    EXPECT_EQ(statusText(), "Away");

    // The message typed in place.
    QTest::mouseClick(panel(), Qt::LeftButton, Qt::NoModifier, panel()->statusFrameRect().toQRect().center());
    QLineEdit* edit = panel()->statusEdit();
    ASSERT_TRUE(edit->isVisible());
    QTest::keyClicks(edit, QStringLiteral("At lunch"));
    QTest::keyClick(edit, Qt::Key_Return);
    // The show has to stay "away" while the message is added, so this also fails if typing a
    // message resets the show. The panel then displays the message in place of the show's name.
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return bobSees("away", "At lunch"); })) << session_.bob().output();
    EXPECT_EQ(statusText(), "At lunch");
    shootPanel("e2e_status_at_lunch");
}

/// The seconds of a "Reconnecting - N sec." text; -1 for any other text.
int countdownSeconds(const std::string& text) {
    const std::string head = "Reconnecting - ";
    const std::string tail = " sec.";
    // rfind at position 0 tests the beginning. The head has 15 characters and the tail 5, so a
    // text needs more than 20 to have anything between them: "Reconnecting - 7 sec." has 21, and
    // the middle is "7".
    if (text.rfind(head, 0) != 0 || text.size() <= head.size() + tail.size() ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
        return -1;
    }
    return std::stoi(text.substr(head.size(), text.size() - head.size() - tail.size()));
}

TEST_F(OwnStatusEndToEndTest, TheCountdownFallsWhileTheServerIsDownAndTheClientReturns) {
    session_.saveAliceAccount();
    start();  // signs in alone with the remembered account
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return ready(); })) << session_.server().log();
    session_.server().stop();

    // At least 4 leaves room for the fall by 3 that is awaited below: from 4 the later value may
    // be 1 or 0. Other texts give -1 and keep the wait going.
    int first = -1;
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        first = countdownSeconds(statusText());
        return first >= 4;
    })) << statusText();
    shootScreen("e2e_status_countdown_1");
    int later = -1;
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        later = countdownSeconds(statusText());
        // The lower bound matters: a text that is no countdown gives -1, which would otherwise
        // pass as a fall of more than 3 seconds.
        return later >= 0 && later <= first - 3;
    })) << statusText();
    shootScreen("e2e_status_countdown_2");

    ASSERT_TRUE(session_.server().restart()) << session_.server().failure();
    // The limit is above the usual 20 s because the client may first have to wait out the
    // countdown it is in before it tries the restarted server.
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return ready() && statusText() == "Online"; }, 60s))
        << statusText() << session_.server().log();
}

}  // namespace

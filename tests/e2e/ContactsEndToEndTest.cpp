// Contacts end to end: alice's roster, her contacts' presences and a stranger's subscription request shown
// in the program's own contact list, with the real engine, Prosody and slixmpp clients on the other side.
#include "e2e/E2eSession.h"
#include "e2e/PaintCounter.h"
#include "support/Screenshots.h"

#include "app/ConnectionControl.h"
#include "app/MainForm.h"
#include "app/PresenceShow.h"
#include "data/ImageTable.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"
#include "ui/views/ContactItem.h"
#include "ui/views/ContactList.h"
#include "ui/views/ProgramMainForm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

/// The shown rows as "name|status text", in order.
std::vector<std::string> rowsOf(const ContactList& list) {
    std::vector<std::string> rows;
    for (DrawableItem* item : list.shownItems()) {
        const auto* row = static_cast<ContactItem*>(item);
        rows.push_back(row->name().toUtf8() + "|" + row->statusText().toUtf8());
    }
    return rows;
}

using Rows = std::vector<std::string>;

using e2e::PaintCounter;

class ContactsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // alice has bob, carol and dave; bob and dave have her. carol never signs in; erin is a stranger.
        ASSERT_TRUE(session_.start([](testservers::ProsodyServer& server) {
            using Entry = testservers::ProsodyServer::RosterEntry;
            return server.addUser("carol", "carol-secret") && server.addUser("dave", "dave-secret") &&
                   server.addUser("erin", "erin-secret") &&
                   server.writeRoster("alice", {Entry{"bob@localhost", "Bob"}, Entry{"carol@localhost", "Carol"},
                                                Entry{"dave@localhost", "Dave"}}) &&
                   server.writeRoster("bob", {Entry{"alice@localhost", "Alice"}}) &&
                   server.writeRoster("dave", {Entry{"alice@localhost", "Alice"}});
        })) << session_.failure();
        ASSERT_TRUE(dave_.start(session_.server(), "dave@localhost/peer", "dave-secret")) << dave_.failure();
        ASSERT_TRUE(dave_.command("presence away reading"));
        session_.saveAliceAccount();
        settings().showOffline = false;
        saveSettings();
    }

    /// Waits until the shown rows are these; on failure the rows seen last are printed.
    bool waitForRows(const ContactList& list, const Rows& rows) {
        return e2e::E2eSession::runUntil([&] { return rowsOf(list) == rows; });
    }
    /// The main window as the screen shows it, once the list has painted its present rows.
    static void picture(ContactList& list, const QString& name) {
        PaintCounter paints(list.viewport());
        list.viewport()->update();
        ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return paints.count > 0; }));
        QCoreApplication::processEvents();
        ASSERT_FALSE(testsupport::saveScreenshot(list.window(), name).isNull()) << name.toStdString();
    }
    static QPoint rowCentre(ContactList& list, int index) {
        const int top = list.heightOfFirst(index);
        const int height = list.shownItems()[static_cast<std::size_t>(index)]->height();
        return list.viewport()->mapToGlobal(QPoint(list.viewport()->width() / 2, top + height / 2));
    }

    e2e::E2eSession session_;
    testservers::SlixmppPeer dave_;
    testservers::SlixmppPeer erin_;
};

TEST_F(ContactsEndToEndTest, PresencesAndASubscriptionRequestShowInAlicesRows) {
    ProgramMainForm program;
    program.showMainWindow();
    MainForm& form = program.mainForm();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return form.connectionState() == ConnectionControl::kReady; }))
        << session_.server().log();
    auto* list = dynamic_cast<ContactList*>(e2e::E2eSession::findWidget("contactList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());

    // The roster with presence: bob online, dave away; carol, offline, is hidden.
    ASSERT_TRUE(waitForRows(*list, {"Bob|" + presenceShowText(1, false, getLangString).toUtf8(), "Dave|reading"}))
        << ::testing::PrintToString(rowsOf(*list));
    EXPECT_EQ(form.contacts().size(), 3u);
    const RosterElement* carol = form.contacts().at(u"carol@localhost").get();
    ASSERT_NE(list->itemOf(carol), nullptr);
    EXPECT_EQ(carol->show, 0);
    picture(*list, QStringLiteral("e2e_contacts_roster"));

    // bob goes away with a text; his row follows (both away now: by name).
    ASSERT_TRUE(session_.bob().command("presence away lunch break"));
    ASSERT_TRUE(waitForRows(*list, {"Bob|lunch break", "Dave|reading"})) << ::testing::PrintToString(rowsOf(*list));
    EXPECT_EQ(static_cast<ContactItem*>(list->shownItems()[0])->statusIcon(), getImage(presenceShowIcon(3)));

    // A stranger asks to be a friend: an invitation row at the top.
    ASSERT_TRUE(erin_.start(session_.server(), "erin@localhost/peer", "erin-secret")) << erin_.failure();
    ASSERT_TRUE(erin_.command("subscribe alice@localhost"));
    ASSERT_TRUE(waitForRows(*list, {"erin@localhost|Invitation", "Bob|lunch break", "Dave|reading"}))
        << ::testing::PrintToString(rowsOf(*list));
    picture(*list, QStringLiteral("e2e_contacts_invitation"));

    // bob goes offline; then, while the pointer rests on dave's row, he comes back: shown at the bottom,
    // and sorted in above dave (available before away) once the pointer leaves the list.
    ASSERT_TRUE(session_.bob().command("raw <presence type='unavailable'/>"));
    ASSERT_TRUE(waitForRows(*list, {"erin@localhost|Invitation", "Dave|reading"}))
        << ::testing::PrintToString(rowsOf(*list));
    QCursor::setPos(rowCentre(*list, 1));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return list->selection() == 1; }));
    ASSERT_TRUE(session_.bob().command("presence available back"));
    ASSERT_TRUE(waitForRows(*list, {"erin@localhost|Invitation", "Dave|reading", "Bob|back"}))
        << ::testing::PrintToString(rowsOf(*list));
    EXPECT_EQ(list->selection(), 1);
    picture(*list, QStringLiteral("e2e_contacts_held"));

    const QRect window = list->window()->frameGeometry();
    QCursor::setPos(window.right() + 40, window.bottom() + 40);
    ASSERT_TRUE(waitForRows(*list, {"erin@localhost|Invitation", "Bob|back", "Dave|reading"}))
        << ::testing::PrintToString(rowsOf(*list));
    EXPECT_EQ(list->selection(), -1);
    picture(*list, QStringLiteral("e2e_contacts_released"));

    // "yes" on the invitation: erin is asked back and allowed, and becomes an ordinary row.
    const auto* invitation = static_cast<ContactItem*>(list->shownItems()[0]);
    const QPoint yes = invitation->acceptButton().rect.toQRect().center();
    QCursor::setPos(list->viewport()->mapToGlobal(yes));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return list->selection() == 0; }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, yes);
    EXPECT_TRUE(erin_.waitFor("presence alice@localhost/", 10s)) << erin_.output();
    const RosterElement* erin = form.contacts().at(u"erin@localhost").get();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return !erin->invitation && erin->show != 0; }))
        << erin->invitation << " " << erin->show << " " << erin_.output();
    EXPECT_NE(list->itemOf(erin), nullptr);
}

}  // namespace

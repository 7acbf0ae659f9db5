// Finding and handling contacts end to end: typing into the main window filters alice's list, Enter opens
// the chat or offers to add the text, the context menu's "Rename" renames bob on the server, and the hover
// card shows beside the list, with the real engine, Prosody and bob as a slixmpp client.
#include "e2e/E2eSession.h"
#include "e2e/PaintCounter.h"
#include "support/PointerInput.h"
#include "support/Screenshots.h"

#include "app/ChatWindows.h"
#include "app/ConnectionControl.h"
#include "app/MainForm.h"
#include "data/Settings.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/views/ContactItem.h"
#include "ui/views/ContactList.h"
#include "ui/views/HoverCard.h"
#include "ui/views/ProgramMainForm.h"
#include "ui/views/SearchPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <string>
#include <vector>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> namesOf(const ContactList& list) {
    std::vector<std::string> names;
    for (DrawableItem* item : list.shownItems()) {
        names.push_back(static_cast<ContactItem*>(item)->name().toUtf8());
    }
    return names;
}

using Names = std::vector<std::string>;

using e2e::PaintCounter;

/// The screen (or the window) once `painted` has painted its present state.
void picture(QWidget* painted, QWidget* window, const QString& name) {
    PaintCounter paints(painted);
    painted->update();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return paints.count > 0; }));
    QCoreApplication::processEvents();
    if (window != nullptr) {
        ASSERT_FALSE(testsupport::saveScreenshot(window, name).isNull());
    } else {
        e2e::E2eSession::screenshotScreen(name);
    }
}

/// The widget of the window that keys typed into it reach: its focus widget, or the window itself.
QWidget* keyTarget(QWidget* window) {
    QWidget* focus = window->focusWidget();
    return focus != nullptr ? focus : window;
}

/// Types into the window as the keyboard does: each key goes to the window's focus widget.
void typeKeys(QWidget* window, const QString& text) {
    for (const QChar ch : text) {
        QTest::keyClick(keyTarget(window), ch.toLatin1());
    }
}

class ContactInputEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.start([](testservers::ProsodyServer& server) {
            using Entry = testservers::ProsodyServer::RosterEntry;
            return server.addUser("carol", "carol-secret") &&
                   server.writeRoster("alice",
                                      {Entry{"bob@localhost", "Bob"}, Entry{"carol@localhost", "Carol"}}) &&
                   server.writeRoster("bob", {Entry{"alice@localhost", "Alice"}}) &&
                   server.writeRoster("carol", {Entry{"alice@localhost", "Alice"}});
        })) << session_.failure();
        session_.saveAliceAccount();
        settings().showOffline = true;
        saveSettings();
    }

    /// Signs in and waits for both rows.
    ContactList* signIn(ProgramMainForm& program) {
        program.showMainWindow();
        MainForm& form = program.mainForm();
        if (!e2e::E2eSession::runUntil([&] { return form.connectionState() == ConnectionControl::kReady; })) {
            return nullptr;
        }
        auto* list = dynamic_cast<ContactList*>(e2e::E2eSession::findWidget("contactList"));
        if (list == nullptr || !e2e::E2eSession::runUntil([&] { return list->shownItems().count() == 2; })) {
            return nullptr;
        }
        return list;
    }
    static int rowOf(const ContactList& list, const char* name) {
        for (int i = 0; i < list.shownItems().count(); ++i) {
            if (static_cast<ContactItem*>(list.shownItems()[i])->name() == String::fromUtf8(name)) {
                return i;
            }
        }
        return -1;
    }
    static QPoint rowPoint(const ContactList& list, int index) {
        return QPoint(list.viewport()->width() / 3, list.heightOfFirst(index) + 15);
    }

    e2e::E2eSession session_;
};

TEST_F(ContactInputEndToEndTest, TypingFiltersEnterOpensTheChatOrOffersToAdd) {
    ProgramMainForm program;
    ContactList* list = signIn(program);
    ASSERT_NE(list, nullptr) << session_.server().log();
    MainForm& form = program.mainForm();
    QWidget* window = list->window();
    window->activateWindow();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return QApplication::activeWindow() == window; }));

    // Typed into the window anywhere: the keys reach the search box, the list shows bob, selected.
    typeKeys(window, QStringLiteral("bo"));
    auto* search = dynamic_cast<SearchPanel*>(e2e::E2eSession::findWidget("searchPanel"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->text(), String(u"bo"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return namesOf(*list) == Names{"Bob"} && list->selection() == 0;
    })) << ::testing::PrintToString(namesOf(*list));
    picture(list->viewport(), window, QStringLiteral("e2e_contact_input_filtered"));

    // Enter goes to the selected row: bob's chat opens and the search is emptied.
    const RosterElement* bob = form.contacts().at(u"bob@localhost").get();
    QTest::keyClick(keyTarget(window), Qt::Key_Return);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return form.chats().findChatView(bob) != nullptr; }));
    EXPECT_EQ(search->text(), String());

    // No match: Enter reaches the search box and its owner offers to add the text as a friend.
    String offered;
    form.commandHooks().showAddFriends = [&offered](const String& text, Vector<String>&) {
        offered = text;
        return 0;
    };
    window->activateWindow();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return QApplication::activeWindow() == window; }));
    typeKeys(window, QStringLiteral("zed@localhost"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return list->shownItems().empty(); }))
        << search->text().toUtf8() << " " << ::testing::PrintToString(namesOf(*list)) << " "
        << keyTarget(window)->objectName().toStdString();
    QTest::keyClick(keyTarget(window), Qt::Key_Return);
    EXPECT_EQ(offered, String(u"zed@localhost"));
}

TEST_F(ContactInputEndToEndTest, RenameFromTheMenuReachesTheServerAndSurvivesARestart) {
    {
        ProgramMainForm program;
        ContactList* list = signIn(program);
        ASSERT_NE(list, nullptr) << session_.server().log();
        // The real menu runs a nested loop that only the pointer ends; the entry is chosen as a click would.
        list->setMenuRunner([](const Vector<MenuItem>& items, const QPoint&) {
            for (int i = 0; i < items.count(); ++i) {
                if (items[i].value == ContactList::kCommandRename) {
                    return i;
                }
            }
            return -1;
        });
        const QPoint at = rowPoint(*list, rowOf(*list, "Bob"));
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
        QLineEdit* edit = list->renameEdit();
        ASSERT_TRUE(edit->isVisible());
        picture(edit, list->window(), QStringLiteral("e2e_contact_input_renaming"));
        QTest::keyClicks(edit, QStringLiteral("Bobby"));
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
            list->clearSelection();
            return rowOf(*list, "Bobby") != -1;
        })) << ::testing::PrintToString(namesOf(*list));
    }
    ProgramMainForm again;
    ContactList* list = signIn(again);
    ASSERT_NE(list, nullptr);
    EXPECT_NE(rowOf(*list, "Bobby"), -1) << ::testing::PrintToString(namesOf(*list));
}

TEST_F(ContactInputEndToEndTest, HoverCardShowsBesideTheListAndItsChatOpensTheChat) {
    ProgramMainForm program;
    ContactList* list = signIn(program);
    ASSERT_NE(list, nullptr) << session_.server().log();
    MainForm& form = program.mainForm();
    QWidget* window = list->window();
    const QRect screen = window->screen()->availableGeometry();
    window->move(screen.left() + 100, screen.top() + 50);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return window->x() == screen.left() + 100; }));

    QCursor::setPos(list->viewport()->mapToGlobal(rowPoint(*list, rowOf(*list, "Bob"))));
    ASSERT_TRUE(e2e::E2eSession::runUntil(
        [&] { return list->hoverCard() != nullptr && list->hoverCard()->isVisible(); }));
    HoverCard* card = list->hoverCard();
    const int listLeft = list->mapToGlobal(QPoint(0, 0)).x();
    EXPECT_EQ(card->x(), listLeft + list->width());
    picture(card->viewport(), nullptr, QStringLiteral("e2e_contact_input_card_right"));

    // The next row: the card follows within a moment.
    const RosterElement* carol = form.contacts().at(u"carol@localhost").get();
    QCursor::setPos(list->viewport()->mapToGlobal(rowPoint(*list, rowOf(*list, "Carol"))));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return card->contact() == carol; }, 1s));

    // Off the list the card goes; with the window at the screen's right edge it opens on the left.
    QCursor::setPos(screen.right() - 5, screen.bottom() - 5);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return !card->isVisible(); }));
    window->move(screen.right() - window->width() - 10, screen.top() + 50);
    ASSERT_TRUE(
        e2e::E2eSession::runUntil([&] { return window->x() == screen.right() - window->width() - 10; }));
    QCursor::setPos(list->viewport()->mapToGlobal(rowPoint(*list, rowOf(*list, "Carol"))));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return card->isVisible(); }));
    EXPECT_EQ(card->x() + card->width(), list->mapToGlobal(QPoint(0, 0)).x());
    picture(card->viewport(), nullptr, QStringLiteral("e2e_contact_input_card_left"));

    // The card's "Chat" opens carol's chat.
    Button* chat = card->buttons()->getButtons()[0];
    const QPoint on = chat->rect.toQRect().center();
    QCursor::setPos(card->buttons()->mapToGlobal(on));
    QTest::mouseClick(card->buttons(), Qt::LeftButton, {}, on);
    EXPECT_TRUE(e2e::E2eSession::runUntil([&] { return form.chats().findChatView(carol) != nullptr; }));
    // The chat window comes up over the card, which goes.
    EXPECT_TRUE(e2e::E2eSession::runUntil([&] { return !card->isVisible(); }));
}

// The card shown for carol while she is offline follows her as she signs in from her laptop and then
// announces voice with a status: the pointer never leaves her row.
TEST_F(ContactInputEndToEndTest, AShownCardFollowsTheContactComingOnline) {
    // The service's domain elsewhere: at "localhost" carol would be a user of its gateway, who always takes a
    // call; here "Call" follows what her client announces, as for any contact.
    e2e::E2eSession::writeEndpoints("serviceDomain=service.localhost\r\n");
    ProgramMainForm program;
    ContactList* list = signIn(program);
    ASSERT_NE(list, nullptr) << session_.server().log();
    const RosterElement* carol = program.mainForm().contacts().at(u"carol@localhost").get();
    const RosterElement* bob = program.mainForm().contacts().at(u"bob@localhost").get();
    // The rows in their order (bob online above carol) before the pointer comes: a row moved under it would
    // show another contact's card.
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return bob->show != 0 && rowOf(*list, "Carol") == 1; }));
    QWidget* window = list->window();
    const QRect screen = window->screen()->availableGeometry();
    window->move(screen.left() + 100, screen.top() + 50);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return window->x() == screen.left() + 100; }));
    // Onto her row with one real move: a pointer resting where an earlier test left it (this very spot, in
    // the same window place) moves a pixel aside, since Qt takes no move to where it last saw the pointer.
    const QPoint row = list->viewport()->mapToGlobal(rowPoint(*list, rowOf(*list, "Carol")));
    ASSERT_TRUE(testsupport::movePointer(QCursor::pos() == row ? row + QPoint(1, 1) : row));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return list->hoverCard() != nullptr && list->hoverCard()->isVisible() &&
               list->hoverCard()->contact() == carol;
    })) << "selected row "
        << list->selection();
    HoverCard* card = list->hoverCard();
    const auto shows = [&](const char* text) {
        return card->pageHtml().toUtf8().find(text) != std::string::npos;
    };
    const auto callEnabled = [&] {
        const Vector<Button*> buttons = card->buttons()->getButtons();
        return buttons.count() == 4 && buttons[2]->enabled;
    };
    EXPECT_TRUE(shows("Offline")) << card->pageHtml().toUtf8();
    EXPECT_FALSE(callEnabled());
    picture(card->viewport(), card, QStringLiteral("e2e_contact_input_card_offline"));

    testservers::SlixmppPeer peer;
    ASSERT_TRUE(peer.start(session_.server(), "carol@localhost/laptop", "carol-secret")) << peer.output();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return shows("carol@localhost/laptop") && !shows("Offline");
    })) << card->pageHtml().toUtf8();
    ASSERT_TRUE(peer.command(
        "raw <presence><status>Back at my desk</status><c xmlns='http://jabber.org/protocol/caps' "
        "node='http://example.test/caps' ver='1' ext='voice-v1'/></presence>"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return shows("Back at my desk") && callEnabled(); }))
        << card->pageHtml().toUtf8();
    EXPECT_TRUE(card->isVisible());
    picture(card->viewport(), card, QStringLiteral("e2e_contact_input_card_online"));
}

}  // namespace

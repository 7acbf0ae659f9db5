// The chat window's tool rows end to end: a contact's row with "Call" and removing that contact, and a room
// alice made with its topic, her nick and the member list, with the real engine, Prosody's rooms and bob as
// a slixmpp client in them.
#include "e2e/E2eSession.h"
#include "e2e/MenuChoice.h"
#include "e2e/WindowStep.h"
#include "support/PointerInput.h"
#include "support/Screenshots.h"

#include "app/ChatFakes.h"
#include "app/ConnectionControl.h"
#include "app/MainForm.h"
#include "app/MainFormServices.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/ScrollView.h"
#include "ui/views/ChatToolRows.h"
#include "ui/views/ChatView.h"
#include "ui/views/ContactItem.h"
#include "ui/views/ContactList.h"
#include "ui/views/MucListView.h"
#include "ui/views/ProgramMainForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

constexpr const char16_t* kRoom = u"room@conference.localhost";

/// The texts of a button row, in order.
std::vector<std::string> texts(const ButtonsPanel& row) {
    std::vector<std::string> out;
    for (const Button* button : row.getButtons()) {
        if (!button->text.isEmpty()) {
            out.push_back(button->text.toUtf8());
        }
    }
    return out;
}

/// The row's enabled button of that text; null when there is none.
Button* buttonWithText(const ButtonsPanel& row, const char* text) {
    for (Button* button : row.getButtons()) {
        if (button->text == String::fromUtf8(text) && button->enabled) {
            return button;
        }
    }
    return nullptr;
}

/// Clicks the button where it is drawn, as the pointer does.
void click(ButtonsPanel* row, const Button* button) {
    const QPoint at = button->rect.toQRect().center();
    QCursor::setPos(row->mapToGlobal(at));
    QTest::mouseClick(row, Qt::LeftButton, {}, at);
}

/// The index of the shown row whose contact is that element; -1 when none is.
int rowOf(const ContactList& list, const RosterElement* element) {
    for (int i = 0; i < list.shownItems().count(); ++i) {
        if (static_cast<const ContactItem*>(list.shownItems()[i])->contact() == element) {
            return i;
        }
    }
    return -1;
}

/// The menu runner that picks the enabled entry of that command, or none.
ContactList::MenuRunner choose(int command) {
    return [command](const Vector<MenuItem>& items, const QPoint&) {
        for (int i = 0; i < items.count(); ++i) {
            if (items[i].value == command && !items[i].disabled) {
                return i;
            }
        }
        return -1;
    };
}

std::vector<std::string> sorted(const Vector<String>& jids) {
    std::vector<std::string> out;
    for (const String& jid : jids) {
        out.push_back(jid.toUtf8());
    }
    std::sort(out.begin(), out.end());
    return out;
}

/// The program as start-up makes it, signed in as alice (remembered account) with bob in her roster and
/// she in his.
class ToolRowsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.start([](testservers::ProsodyServer& server) {
            using Entry = testservers::ProsodyServer::RosterEntry;
            return server.addUser("carol", "carol-secret") &&
                   server.writeRoster("alice", {Entry{"bob@localhost", "Bob"}}) &&
                   server.writeRoster("bob", {Entry{"alice@localhost", "Alice"}});
        })) << session_.failure();
        session_.saveAliceAccount();
        program_ = std::make_unique<ProgramMainForm>(
            [this](MainFormServices& services) { services.sounds = &sounds_; });
        program_->showMainWindow();
        ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
            return form().connectionState() == ConnectionControl::kReady;
        })) << session_.server().log();
    }
    void TearDown() override { program_.reset(); }

    MainForm& form() const { return program_->mainForm(); }
    MucInfo* room() const { return form().rooms().findRoom(kRoom); }
    ChatView* roomView() const {
        MucInfo* info = room();
        return info != nullptr ? static_cast<ChatView*>(form().chats().findChatView(info->room.get()))
                               : nullptr;
    }
    bool bobSaw(const std::string& text) const {
        const std::vector<std::string> lines = session_.bob().lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    /// The shown member list of the room; null while there is none.
    MucListView* memberList() const {
        for (AffiliationListView* list : form().rooms().mucListViews()) {
            if (list->roomJid() == String(kRoom) && list->kind() == 2 && list->isShown()) {
                return dynamic_cast<MucListView*>(list);
            }
        }
        return nullptr;
    }
    static void shoot(QWidget* window, const char* name) {
        QApplication::processEvents();
        EXPECT_FALSE(testsupport::saveScreenshot(window, QString::fromUtf8(name)).isNull()) << name;
    }

    mutable e2e::E2eSession session_;
    RecordingSounds sounds_;
    std::unique_ptr<ProgramMainForm> program_;
};

TEST_F(ToolRowsEndToEndTest, AContactsWindowOffersACallAndRemovingTheContactUnsubscribesHim) {
    auto* list = dynamic_cast<ContactList*>(e2e::E2eSession::findWidget("contactList"));
    ASSERT_NE(list, nullptr);
    RosterElement* bob = nullptr;
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        const auto found = form().contacts().find(u"bob@localhost");
        bob = found != form().contacts().end() ? found->second.get() : nullptr;
        return bob != nullptr && bob->show != 0 && rowOf(*list, bob) != -1;
    })) << session_.bob().output();

    // His window's tool row: "Call", open (the service's own users always have voice), and the feedback link
    // for a contact of the service.
    form().chats().showChatView(bob, true);
    auto* view = static_cast<ChatView*>(form().chats().findChatView(bob));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(e2e::E2eSession::runUntil(
        [&] { return view->isVisible() && view->window()->windowHandle()->isExposed(); }));
    const Vector<Button*> row = view->buttonRow()->getButtons();
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row.front()->commandId, kCommandCall);
    EXPECT_EQ(row.front()->text, String(u"Call"));
    EXPECT_TRUE(row.front()->enabled);
    EXPECT_EQ(row.back()->commandId, kCommandFeedback);
    EXPECT_TRUE(view->buttonRow()->isVisible());
    EXPECT_GT(view->buttonRow()->height(), 0);
    shoot(view->window(), "e2e_tool_rows_contact_call");

    // "Remove..." on his row in the main list, then the dialog's OK: the row goes and the server tells bob.
    view->closeWindow();
    QString asked;
    e2e::WindowStep confirm(QStringLiteral("removeFriendDialog"), [&](QWidget* dialog) {
        for (auto* label : dialog->findChildren<QLabel*>()) {
            asked += label->text();
        }
        shoot(dialog, "e2e_tool_rows_remove_friend");
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    list->setMenuRunner(choose(55016));
    list->showContextMenu(rowOf(*list, bob));
    ASSERT_TRUE(confirm.done);
    // The name is an isolate of its own in the question, which draws nothing.
    asked.remove(QChar(u'\u2068')).remove(QChar(u'\u2069'));
    EXPECT_TRUE(asked.contains(QStringLiteral("Bob <bob@localhost>"))) << asked.toStdString();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return bobSaw("unsubscribe alice@localhost") && bobSaw("unsubscribed alice@localhost");
    })) << session_.bob().output();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        const auto found = form().contacts().find(u"bob@localhost");
        return found == form().contacts().end() || rowOf(*list, found->second.get()) == -1;
    }));
    shoot(list->window(), "e2e_tool_rows_contact_removed");
}

TEST_F(ToolRowsEndToEndTest, TheOwnersRoomRowSetsTheTopicAndNickAndTheMemberListFollowsTheServer) {
    // Alice makes the room; bob comes in.
    RoomInfo chosen{u"room", u"conference.localhost", u"alice", u"", 0};
    form().rooms().joinChosenRoom(chosen);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        const MucInfo* info = room();
        return info != nullptr && info->joinedAt > 0 && info->ownPresenceSeen && roomView() != nullptr;
    })) << session_.server().log();
    ChatView* view = roomView();
    ASSERT_EQ(room()->affiliation, 4) << "the first to enter owns the room";
    ASSERT_TRUE(session_.bob().command("join room@conference.localhost/bobby"));
    auto* occupants = static_cast<ContactList*>(view->occupantList());
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return occupants->shownItems().count() == 2; }))
        << session_.bob().output();
    ButtonsPanel* row = view->buttonRow();
    EXPECT_EQ(texts(*row), (std::vector<std::string>{"Topic", "Nickname", "alice"}));

    // "Topic", two lines with spaces typed into the dialog: bob gets them as the room's subject.
    e2e::WindowStep topic(QStringLiteral("topicDialog"), [](QWidget* dialog) {
        auto* edit = dialog->findChild<QPlainTextEdit*>(QStringLiteral("1042"));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("Plans  for"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, QStringLiteral("today "));
        shoot(dialog, "e2e_tool_rows_topic_dialog");
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    ASSERT_NE(buttonWithText(*row, "Topic"), nullptr);
    click(row, buttonWithText(*row, "Topic"));
    ASSERT_TRUE(topic.done);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return bobSaw("subject room@conference.localhost/alice Plans  for\\ntoday ");
    })) << session_.bob().output();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return texts(*row) == std::vector<std::string>{"Topic", "Plans  for today", "Nickname", "alice"};
    })) << ::testing::PrintToString(texts(*row));

    // "Nickname": bob sees alice leave as alice and come back as alicia.
    e2e::WindowStep nick(QStringLiteral("changeNickDialog"), [](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("1042"));
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral(" alicia "));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    click(row, buttonWithText(*row, "Nickname"));
    ASSERT_TRUE(nick.done);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return bobSaw("room_codes room@conference.localhost/alice unavailable 303") &&
               bobSaw("presence room@conference.localhost/alicia available");
    })) << session_.bob().output();
    EXPECT_EQ(texts(*row), (std::vector<std::string>{"Topic", "Plans  for today", "Nickname", "alicia"}));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return occupants->shownItems().count() == 2; }));
    shoot(view->window(), "e2e_tool_rows_room");

    // The occupant menu makes bob a member: the server tells every occupant of his new affiliation.
    RosterElement* bobby = room()->occupants.at(u"room@conference.localhost/bobby").get();
    EXPECT_EQ(bobby->realJid.toUtf8().rfind("bob@localhost", 0), 0u) << "an owner sees the real JIDs";
    occupants->setMenuRunner(choose(55316));
    occupants->showContextMenu(rowOf(*occupants, bobby));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return bobby->affiliation == 2; }))
        << session_.bob().output();

    // The room menu's "Member list": the server's list in its window.
    const auto openMenu = [&] { click(row, row->getButtons().back()); };
    ASSERT_TRUE(e2e::chooseFromMenu(openMenu, QStringLiteral("Member list"),
                                    QStringLiteral("e2e_tool_rows_room_menu")));
    MucListView* members = nullptr;
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        members = memberList();
        return members != nullptr && members->windowHandle() != nullptr &&
               members->windowHandle()->isExposed() &&
               sorted(members->jids()) == std::vector<std::string>{"bob@localhost"};
    }));
    EXPECT_EQ(members->windowTitle(), QStringLiteral("Member list - room@conference.localhost"));
    shoot(members, "e2e_tool_rows_member_list");

    // "Add" with carol's JID as typed, capitals and all: the server's answer holds her as it keeps JIDs.
    e2e::WindowStep add(QStringLiteral("inputBox"), [](QWidget* box) {
        QTest::keyClicks(box->findChild<QLineEdit*>(QStringLiteral("1042")),
                         QStringLiteral("Carol@Localhost"));
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    click(members->buttons(), members->buttons()->getButtons().front());
    ASSERT_TRUE(add.done);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return sorted(members->jids()) == std::vector<std::string>{"bob@localhost", "carol@localhost"};
    })) << ::testing::PrintToString(sorted(members->jids()));

    // bob's remove icon, clicked for real: the list asked again no longer holds him.
    int bobsRow = -1;
    for (int i = 0; i < members->scrollView()->count(); ++i) {
        if (static_cast<MucListItem*>(members->scrollView()->itemAt(i))->jid() == String(u"bob@localhost")) {
            bobsRow = i;
        }
    }
    ASSERT_GE(bobsRow, 0);
    const Rect icon = static_cast<MucListItem*>(members->scrollView()->itemAt(bobsRow))->iconRect();
    const QPoint iconAt(icon.left + icon.width() / 2,
                        bobsRow * MucListItem::kHeight + icon.top + icon.height() / 2);
    ASSERT_TRUE(testsupport::clickAt(members->scrollView()->viewport()->mapToGlobal(iconAt)));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return sorted(members->jids()) == std::vector<std::string>{"carol@localhost"};
    })) << ::testing::PrintToString(sorted(members->jids()));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return bobby->affiliation == 0; }));
    shoot(members, "e2e_tool_rows_member_list_changed");
}

}  // namespace

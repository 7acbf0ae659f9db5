// Chat rooms end to end: the program's own controller, room windows and join dialog, the real engine,
// Prosody's rooms and bob's client in them; then a room on ejabberd.
#include "e2e/E2eSession.h"
#include "servers/EjabberdServer.h"
#include "support/Screenshots.h"
#include "support/ShownText.h"

#include "app/ButtonRows.h"
#include "app/ChatFakes.h"
#include "app/ConnectionControl.h"
#include "app/MainForm.h"
#include "app/MainFormServices.h"
#include "base/LocalTime.h"
#include "data/Settings.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/Caption.h"
#include "ui/toolkit/DialogTestSupport.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatToolRows.h"
#include "ui/views/ChatView.h"
#include "ui/views/ContactItem.h"
#include "ui/views/ContactList.h"
#include "ui/views/MucListView.h"
#include "ui/views/ProgramMainForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

using namespace quorvalen;
using namespace std::chrono_literals;
using dialogtest::control;
using dialogtest::shownWindow;
using dialogtest::whenRunning;

namespace {

constexpr const char16_t* kRoom = u"room@conference.localhost";

/// The page's runs of text with the colour and weight each is drawn in.
struct TextRun {
    QString text;
    QColor color;
    bool bold;
};

std::vector<TextRun> runs(const QTextDocument& document) {
    std::vector<TextRun> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            out.push_back({it.fragment().text(), format.foreground().color(), format.fontWeight() >= QFont::Bold});
        }
    }
    return out;
}

/// The last run that contains the text; an empty run when none does.
TextRun runWith(ChatView* view, const QString& text) {
    TextRun found;
    for (const TextRun& run : runs(*view->page()->document())) {
        // As it reads: the isolates the page puts around a name draw nothing.
        QString shown = run.text;
        for (const char16_t mark : {u'\u2066', u'\u2067', u'\u2068', u'\u2069'}) {
            shown.remove(QChar(mark));
        }
        if (shown.contains(text)) {
            found = run;
        }
    }
    return found;
}

/// The program as start-up makes it, signed in as alice (remembered account), with recording sounds.
class RoomsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings of a fresh data folder: no room, nor a nick, left in the process by the test before.
        settings() = Settings();
        ASSERT_TRUE(session_.start()) << session_.failure();
        session_.saveAliceAccount();
        startProgram();
    }
    void TearDown() override { program_.reset(); }

    void startProgram() {
        program_ = std::make_unique<ProgramMainForm>([this](MainFormServices& services) { services.sounds = &sounds_; });
        program_->showMainWindow();
        ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return ready(); })) << session_.server().log();
    }
    bool ready() const { return form().connectionState() == ConnectionControl::kReady; }
    MainForm& form() const { return program_->mainForm(); }
    MucInfo* room(const char16_t* jid = kRoom) const { return form().rooms().findRoom(jid); }
    ChatView* roomView(const char16_t* jid = kRoom) const {
        MucInfo* info = room(jid);
        return info != nullptr ? static_cast<ChatView*>(form().chats().findChatView(info->room.get())) : nullptr;
    }
    static ContactList* occupantList(ChatView* view) { return static_cast<ContactList*>(view->occupantList()); }
    /// The page's visible text, without the direction isolates around names and messages and the embedding
    /// around each link's address (a room's, in the program's lines about it).
    static QString pageText(ChatView* view) {
        return testsupport::withoutIsolates(testsupport::shownBlocksText(*view->page()->document()))
            .remove(QChar(0x202A))
            .remove(QChar(0x202C));
    }
    /// True once alice's own presence came back from the room.
    bool inRoom(const char16_t* jid = kRoom) const {
        const MucInfo* info = room(jid);
        return info != nullptr && info->joinedAt > 0 && info->ownPresenceSeen;
    }
    bool bobSaw(const std::string& text) const {
        for (const std::string& line : session_.bob().lines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    /// The nicks the occupant list shows, in its order.
    static std::vector<std::string> shownNicks(ChatView* view) {
        std::vector<std::string> nicks;
        for (DrawableItem* item : occupantList(view)->shownItems()) {
            nicks.push_back(static_cast<ContactItem*>(item)->contact()->name.toUtf8());
        }
        return nicks;
    }
    /// Whether the room window's Topic and Nickname buttons take clicks, in the row's order.
    static std::vector<bool> topicAndNickEnabled(ChatView* view) {
        std::vector<bool> enabled;
        for (const Button* button : view->buttonRow()->getButtons()) {
            if (button->kind == Button::Normal &&
                (button->commandId == kCommandTopic || button->commandId == kCommandNickname)) {
                enabled.push_back(button->enabled);
            }
        }
        return enabled;
    }
    void shoot(ChatView* view, const char* name) {
        QApplication::processEvents();
        EXPECT_FALSE(testsupport::saveScreenshot(view->window(), QString::fromUtf8(name)).isNull());
    }

    mutable e2e::E2eSession session_;
    RecordingSounds sounds_;
    std::unique_ptr<ProgramMainForm> program_;
};

TEST_F(RoomsEndToEndTest, AliceJoinsTalksLeavesKicksAndIsBackInTheRoomAfterARestart) {
    // "Chat rooms": the dialog, filled in with capital letters, joins the lower-cased room.
    whenRunning([&] {
        QWidget* dialog = shownWindow(QStringLiteral("joinRoomDialog"));
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        control<QLineEdit>(dialog, 1038)->setText(QStringLiteral("Room"));
        control<QLineEdit>(dialog, 1036)->setText(QStringLiteral("conference.localhost"));
        EXPECT_EQ(control<QLineEdit>(dialog, 1040)->text(), QStringLiteral("alice"));
        QApplication::processEvents();
        testsupport::saveScreenshot(dialog, QStringLiteral("e2e_rooms_join_dialog"));
        QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
    });
    form().onMainButton(kCommandChatRooms, Rect{});
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return inRoom(); })) << session_.server().log();
    ChatView* view = roomView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(room()->affiliation, 4) << "the first to enter owns the room";

    // Bob enters: he is in the occupant list, in the first colour of the palette.
    ASSERT_TRUE(session_.bob().command("join room@conference.localhost/bobby"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return occupantList(view)->shownItems().count() == 2; }))
        << session_.bob().output();
    const RosterElementContainer bobby = room()->occupants.at(u"room@conference.localhost/bobby");
    EXPECT_EQ(bobby->nickColor, 0x0000FF);
    EXPECT_EQ(room()->occupants.at(u"room@conference.localhost/alice")->nickColor, 0xFF0000);
    // Her own row offers no call, though her presence says she takes calls.
    for (DrawableItem* item : occupantList(view)->shownItems()) {
        const auto* row = static_cast<ContactItem*>(item);
        EXPECT_EQ(row->callCommand() != 0, row->contact()->name == String(u"bobby") && row->contact()->voice)
            << row->contact()->name.toUtf8();
    }

    // His line naming alice is bold and red and sounds; his topic goes into the caption and the page.
    ASSERT_TRUE(session_.bob().command("groupchat room@conference.localhost hello alice"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return pageText(view).contains("hello alice"); }));
    const TextRun mention = runWith(view, QStringLiteral("hello alice"));
    EXPECT_EQ(mention.color, QColor(0xFF, 0, 0));
    EXPECT_TRUE(mention.bold);
    EXPECT_EQ(runWith(view, QStringLiteral("<bobby>")).color, QColor(0, 0, 0xFF));
    EXPECT_EQ(sounds_.played, std::vector<int>{310});
    ASSERT_TRUE(session_.bob().command("subject room@conference.localhost Plans for today"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return view->caption()->subtitle() == String(u"Plans for today"); }));
    EXPECT_TRUE(pageText(view).contains("bobby has set the topic to: Plans for today")) << pageText(view).toStdString();
    EXPECT_EQ(runWith(view, QStringLiteral("has set the topic")).color, QColor(0x46, 0x46, 0xA0));
    shoot(view, "e2e_rooms_occupants_and_topic");

    // Alice leaves by closing the window, and comes back while the window still keeps its page: what was
    // said meanwhile is history, what the page shows already is not shown again, nor is the same topic.
    view->closeWindow();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return bobSaw("presence room@conference.localhost/alice unavailable"); }))
        << session_.bob().output();
    EXPECT_FALSE(form().rooms().isJoined(kRoom));
    EXPECT_TRUE(occupantList(view)->shownItems().empty());
    ASSERT_TRUE(session_.bob().command("groupchat room@conference.localhost while alice was out"));
    ASSERT_TRUE(
        session_.bob().waitFor("message room@conference.localhost/bobby groupchat while alice was out"))
        << session_.bob().output();
    // History is what was sent before the join, to the second: the join waits for the next one.
    const LocalTime lastSaid = currentLocalTime();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return currentLocalTime() > lastSaid; }, 5s));
    form().rooms().joinChatRoom(kRoom);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return inRoom() && runWith(view, QStringLiteral("while alice was out")).color == QColor(0, 0x80, 0);
    })) << pageText(view).toStdString();
    EXPECT_FALSE(runWith(view, QStringLiteral("while alice was out")).bold);
    EXPECT_EQ(sounds_.played.size(), 1u) << "history never alerts";
    // The room sends in order: the topic comes after the history, and bob's next line after both.
    ASSERT_TRUE(session_.bob().command("groupchat room@conference.localhost back again"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return pageText(view).contains("back again"); }))
        << pageText(view).toStdString();
    EXPECT_EQ(pageText(view).count(QStringLiteral("hello alice")), 1) << pageText(view).toStdString();
    EXPECT_EQ(pageText(view).count(QStringLiteral("Plans for today")), 1) << pageText(view).toStdString();
    EXPECT_EQ(pageText(view).count(QStringLiteral("while alice was out")), 1) << pageText(view).toStdString();
    shoot(view, "e2e_rooms_history");

    // The owner kicks bob from the occupant menu.
    ContactList* list = occupantList(view);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return list->itemOf(bobby.get()) != nullptr; }));
    int row = -1;
    for (int i = 0; i < list->shownItems().count(); ++i) {
        if (static_cast<ContactItem*>(list->shownItems()[i])->contact() == bobby.get()) {
            row = i;
        }
    }
    ASSERT_GE(row, 0);
    list->setMenuRunner([](const Vector<MenuItem>& items, const QPoint&) {
        for (int i = 0; i < items.count(); ++i) {
            if (items[i].value == 55312 && !items[i].disabled) {
                return i;
            }
        }
        return -1;
    });
    list->showContextMenu(row);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return pageText(view).contains("bobby has been kicked off"); }))
        << pageText(view).toStdString() << session_.bob().output();
    // The program shows the kick as soon as the room tells it; bob's client may print its own notice later.
    EXPECT_TRUE(e2e::E2eSession::runUntil(
        [&] { return bobSaw("room_codes room@conference.localhost/bobby unavailable 307"); }))
        << session_.bob().output();
    EXPECT_EQ(list->itemOf(bobby.get()), nullptr);
    shoot(view, "e2e_rooms_kicked");

    // A nick in use: the error line in red, and the room is not joined.
    ASSERT_TRUE(session_.bob().command("join busy@conference.localhost/alice"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return bobSaw("room_codes busy@conference.localhost/alice available"); }));
    RoomInfo busy{u"busy", u"conference.localhost", u"alice", u"", 0};
    form().rooms().joinChosenRoom(busy);
    ChatView* busyView = nullptr;
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        busyView = roomView(u"busy@conference.localhost");
        return busyView != nullptr && pageText(busyView).contains("Nickname is already in use by another occupant");
    })) << (busyView != nullptr ? pageText(busyView).toStdString() : std::string("no window"));
    EXPECT_TRUE(pageText(busyView).contains("[Error 409]")) << pageText(busyView).toStdString();
    EXPECT_EQ(runWith(busyView, QStringLiteral("Nickname is already")).color, QColor(0xC0, 0, 0));
    EXPECT_FALSE(form().rooms().isJoined(u"busy@conference.localhost"));
    // The window never said the room was online; its last line says she is not in it, and what only works
    // in a room waits until she is.
    EXPECT_FALSE(pageText(busyView).contains(QStringLiteral("is online")))
        << pageText(busyView).toStdString();
    EXPECT_TRUE(
        pageText(busyView).endsWith(QStringLiteral("You are not in room busy@conference.localhost: the room "
                                                   "did not let you in. To try again, use \"Chat rooms\".")))
        << pageText(busyView).toStdString();
    EXPECT_EQ(topicAndNickEnabled(busyView), (std::vector<bool>{false, false}));
    EXPECT_EQ(topicAndNickEnabled(view), (std::vector<bool>{true, true}));
    shoot(busyView, "e2e_rooms_nick_in_use");

    // The server restarts: once signed in again, alice is back in her room, and not in the one refused.
    ASSERT_TRUE(session_.server().restart()) << session_.server().failure();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return !ready(); }, 30s));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return ready() && inRoom(); }, 90s)) << session_.server().log();
    EXPECT_FALSE(form().rooms().isJoined(u"busy@conference.localhost"));
    EXPECT_EQ(room()->occupants.at(u"room@conference.localhost/alice")->show, 1);
    shoot(view, "e2e_rooms_rejoined");

    // Bob went with the server, and his nick with him: tried again, the room lets her in, says so once in
    // the window that stayed, and its Topic and Nickname take clicks.
    busyView = roomView(u"busy@conference.localhost");
    ASSERT_NE(busyView, nullptr);
    EXPECT_EQ(topicAndNickEnabled(busyView), (std::vector<bool>{false, false}));
    form().rooms().joinChatRoom(u"busy@conference.localhost");
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return inRoom(u"busy@conference.localhost") &&
               topicAndNickEnabled(busyView) == std::vector<bool>{true, true};
    })) << session_.server().log();
    const QString busyPage = pageText(busyView);
    EXPECT_EQ(busyPage.count(QStringLiteral("busy is online")), 1) << busyPage.toStdString();
    EXPECT_GT(busyPage.indexOf(QStringLiteral("busy is online")),
              busyPage.indexOf(QStringLiteral("did not let you in")))
        << busyPage.toStdString();
    shoot(busyView, "e2e_rooms_refused_room_joined");
}

// A new nick is a presence to the room under it, not a join again: the room answers with the occupant's
// new name only, and sends neither its topic nor what was said before a second time.
TEST_F(RoomsEndToEndTest, ANickChangeRenamesTheOccupantWithoutJoiningAgain) {
    RoomInfo chosen{u"room", u"conference.localhost", u"alice", u"", 0};
    form().rooms().joinChosenRoom(chosen);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return inRoom(); })) << session_.server().log();
    ChatView* view = roomView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(session_.bob().command("join room@conference.localhost/bobby"));
    ASSERT_TRUE(session_.bob().command("subject room@conference.localhost Plans for today"));
    ASSERT_TRUE(session_.bob().command("groupchat room@conference.localhost said before"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return pageText(view).contains("said before") && shownNicks(view).size() == 2;
    })) << pageText(view).toStdString() << session_.bob().output();
    const auto count = [&](const QString& text) { return pageText(view).count(text); };
    ASSERT_EQ(count(QStringLiteral("Plans for today")), 1) << pageText(view).toStdString();

    whenRunning([&] {
        QWidget* dialog = shownWindow(QStringLiteral("changeNickDialog"));
        ASSERT_NE(dialog, nullptr);
        auto* edit = control<QLineEdit>(dialog, 1042);
        EXPECT_EQ(edit->text(), QStringLiteral("alice"));
        edit->setText(QStringLiteral("alicia"));
        QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
    });
    form().rooms().changeRoomNick(room()->room.get());
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return bobSaw("room_codes room@conference.localhost/alice unavailable 303") &&
               bobSaw("presence room@conference.localhost/alicia available");
    })) << session_.bob().output();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return shownNicks(view) == std::vector<std::string>{"alicia", "bobby"};
    })) << testing::PrintToString(shownNicks(view));
    EXPECT_EQ(room()->nick, String(u"alicia"));

    // The room sends in order: a topic or history sent again would come before bob's next line.
    ASSERT_TRUE(session_.bob().command("groupchat room@conference.localhost said after"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return pageText(view).contains("said after"); }))
        << pageText(view).toStdString();
    EXPECT_EQ(count(QStringLiteral("Plans for today")), 1) << pageText(view).toStdString();
    EXPECT_EQ(count(QStringLiteral("said before")), 1) << pageText(view).toStdString();
    shoot(view, "e2e_rooms_nick_changed");
}

// The owner and the member list of one room open side by side, edited one right after the other: each of
// Prosody's answers lands in the window of its own list, and the server holds what each window asked.
TEST_F(RoomsEndToEndTest, TwoListWindowsOfOneRoomEachShowTheirOwnList) {
    RoomInfo chosen{u"room", u"conference.localhost", u"alice", u"", 0};
    form().rooms().joinChosenRoom(chosen);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return inRoom() && room()->affiliation == 4; }))
        << session_.server().log();
    const auto listOf = [&](int kind) -> MucListView* {
        for (AffiliationListView* list : form().rooms().mucListViews()) {
            if (list->kind() == kind && list->isShown()) {
                return dynamic_cast<MucListView*>(list);
            }
        }
        return nullptr;
    };
    const auto shown = [](MucListView* list) {
        std::vector<std::string> jids;
        for (const String& jid : list->jids()) {
            jids.push_back(jid.toUtf8());
        }
        std::sort(jids.begin(), jids.end());
        return jids;
    };
    using Jids = std::vector<std::string>;
    // "Owner list" and "Member list" of the room menu.
    form().onContactCommand(room()->room.get(), 55308);
    form().onContactCommand(room()->room.get(), 55310);
    MucListView* owners = nullptr;
    MucListView* members = nullptr;
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        owners = listOf(4);
        members = listOf(2);
        return owners != nullptr && members != nullptr && shown(owners) == Jids{"alice@localhost"};
    }));
    EXPECT_TRUE(shown(members).empty());

    // Carol becomes an owner and dave a member, the second edit made before the first is answered.
    ASSERT_TRUE(owners->addJid(u"carol@localhost"));
    ASSERT_TRUE(members->addJid(u"dave@localhost"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return shown(owners) == Jids{"alice@localhost", "carol@localhost"} &&
               shown(members) == Jids{"dave@localhost"};
    })) << testing::PrintToString(shown(owners))
        << " / " << testing::PrintToString(shown(members));

    // Carol taken off the owners is a member now (not "none"), while dave leaves the members.
    const auto removeRow = [](MucListView* list, const char16_t* jid) {
        for (int i = 0; i < list->scrollView()->count(); ++i) {
            if (static_cast<MucListItem*>(list->scrollView()->itemAt(i))->jid() == String(jid)) {
                list->onItemCommand(list->scrollView(), i, MucListItem::kCommandRemove);
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(removeRow(owners, u"carol@localhost"));
    ASSERT_TRUE(removeRow(members, u"dave@localhost"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return shown(owners) == Jids{"alice@localhost"} && shown(members).empty();
    })) << testing::PrintToString(shown(owners))
        << " / " << testing::PrintToString(shown(members));
    // The member list asked afresh holds carol: the owner window's removal demoted her.
    form().onContactCommand(room()->room.get(), 55310);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return shown(members) == Jids{"carol@localhost"}; }))
        << testing::PrintToString(shown(members));
    EXPECT_EQ(shown(owners), Jids{"alice@localhost"});
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::saveScreenshot(owners, QStringLiteral("e2e_rooms_owner_list")).isNull());
    EXPECT_FALSE(testsupport::saveScreenshot(members, QStringLiteral("e2e_rooms_member_list")).isNull());
}

// A line sent while the server has stopped reading never reaches the room, which never echoes it: when the
// connection then fails, the room's window says it was not delivered, with its text.
TEST_F(RoomsEndToEndTest, ALineTheRoomNeverEchoedIsShownAsNotDeliveredWhenTheConnectionDrops) {
    RoomInfo chosen{u"room", u"conference.localhost", u"alice", u"", 0};
    form().rooms().joinChosenRoom(chosen);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return inRoom(); })) << session_.server().log();
    ChatView* view = roomView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(session_.bob().command("join room@conference.localhost/bobby"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return occupantList(view)->shownItems().count() == 2; }));
    const auto say = [&](const char* text) {
        QTest::keyClicks(view->inputEdit(), QString::fromUtf8(text));
        QTest::keyClick(view->inputEdit(), Qt::Key_Return);
        EXPECT_TRUE(view->inputEdit()->toPlainText().isEmpty()) << text;
    };
    say("said in time");
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return pageText(view).contains("said in time"); }))
        << pageText(view).toStdString();

    // The server stops reading; the line goes into its socket and no further.
    std::ifstream pidFile(session_.server().folder() + "/prosody.pid");
    pid_t server = 0;
    ASSERT_TRUE(pidFile >> server) << "no pid file";
    ASSERT_EQ(kill(server, SIGSTOP), 0);
    say("said too late");
    // The restart kills the stopped server with the line unread: the connection fails.
    ASSERT_TRUE(session_.server().restart()) << session_.server().failure();
    ASSERT_TRUE(e2e::E2eSession::runUntil(
        [&] {
            return pageText(view).contains(
                "Not delivered to room room@conference.localhost - [said too late]");
        },
        30s))
        << pageText(view).toStdString();
    EXPECT_EQ(runWith(view, QStringLiteral("Not delivered")).color, QColor(0xC0, 0, 0));
    EXPECT_FALSE(pageText(view).contains("[said in time]")) << "an echoed line was delivered";
    EXPECT_FALSE(bobSaw("said too late"));
    // Signed in again and back in the room, the line is not reported twice.
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return ready() && inRoom(); }, 90s))
        << session_.server().log();
    EXPECT_EQ(pageText(view).count(QStringLiteral("said too late")), 1) << pageText(view).toStdString();
    shoot(view, "e2e_rooms_line_not_delivered");
}

// A flood into the room: a 1 MB topic and status, long lines naming alice, and the program ended while the
// flood still comes in. The topic and the status are kept as long as the page shows them, and the end is
// clean.
TEST_F(RoomsEndToEndTest, AFloodOfLongTextsKeepsWhatThePageShowsAndTheProgramEndsCleanly) {
    RoomInfo chosen{u"room", u"conference.localhost", u"alice", u"", 0};
    form().rooms().joinChosenRoom(chosen);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return inRoom(); })) << session_.server().log();
    ChatView* view = roomView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(session_.bob().command("join room@conference.localhost/bobby"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return occupantList(view)->shownItems().count() == 2; }));

    constexpr int kMegabyte = 1 << 20;
    ASSERT_TRUE(session_.bob().command("big " + std::to_string(kMegabyte) +
                                       " subject room@conference.localhost {big}"));
    ASSERT_TRUE(session_.bob().command("big " + std::to_string(kMegabyte) +
                                       " raw <presence to='room@conference.localhost/bobby'><show>away</show>"
                                       "<status>{big}</status></presence>"));
    const RosterElementContainer bobby = room()->occupants.at(u"room@conference.localhost/bobby");
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return !room()->topic.isEmpty() && bobby->show == 3; }, 60s))
        << session_.bob().output();
    EXPECT_LE(room()->topic.length(), 4001);
    EXPECT_LE(room()->room->statusText.length(), 4001);
    EXPECT_LE(bobby->statusText.length(), 4001);
    EXPECT_TRUE(room()->topic.startsWith(u"lorem lorem"));
    EXPECT_TRUE(bobby->statusText.startsWith(u"lorem lorem"));
    shoot(view, "e2e_rooms_flooded");

    // Lines naming alice keep coming while the program ends.
    ASSERT_TRUE(
        session_.bob().command("repeat 200 big 20000 groupchat room@conference.localhost alice {n} {big}"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return pageText(view).contains("alice 20 lorem"); }, 60s));
    program_.reset();
}

// A room named in bob's message is a link: a click joins it, lower-cased, with the user's name as nick.
TEST_F(RoomsEndToEndTest, ARoomLinkInAChatJoinsThatRoom) {
    // Bob as the roster would give him: messages of strangers open no window.
    RosterElement* bob = form().findOrCreateContact(u"bob@localhost");
    bob->notInRoster = false;
    bob->show = 1;
    ASSERT_TRUE(session_.bob().command("message alice@localhost see you in Lobby@conference.localhost"));
    ChatView* bobs = nullptr;
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        bobs = static_cast<ChatView*>(form().chats().findChatView(bob));
        return bobs != nullptr && pageText(bobs).contains(QStringLiteral("Lobby@conference.localhost"));
    })) << session_.bob().output();
    QTextCursor cursor(bobs->page()->document());
    for (QTextBlock block = bobs->page()->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref().startsWith(QStringLiteral("conference:"))) {
                cursor.setPosition(it.fragment().position() + 2);
            }
        }
    }
    ASSERT_GT(cursor.position(), 0) << "no room link in " << pageText(bobs).toStdString();
    bobs->page()->ensureCursorVisible();
    QTest::mouseClick(bobs->page()->viewport(), Qt::LeftButton, {}, bobs->page()->cursorRect(cursor).center());

    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return inRoom(u"lobby@conference.localhost"); }))
        << session_.server().log();
    EXPECT_EQ(room(u"lobby@conference.localhost")->nick, String(u"alice"));
    ASSERT_EQ(settings().rooms.count(u"lobby@conference.localhost"), 1u);
    EXPECT_EQ(settings().rooms.at(u"lobby@conference.localhost").nick, String(u"alice"));
    ChatView* lobby = roomView(u"lobby@conference.localhost");
    ASSERT_NE(lobby, nullptr);
    EXPECT_TRUE(lobby->isVisible());
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return occupantList(lobby)->shownItems().count() == 1; }));
    shoot(lobby, "e2e_rooms_joined_from_link");
}

// The same program against ejabberd's rooms: the room is made on joining and shows its messages.
TEST(RoomsOnEjabberdEndToEndTest, ARoomJoinsAndShowsItsMessages) {
    // The session gives the program its data folder and texts; its own server and client stay idle.
    settings() = Settings();
    e2e::E2eSession session;
    ASSERT_TRUE(session.start()) << session.failure();
    testservers::EjabberdServer server;
    ASSERT_TRUE(server.start()) << server.failure();
    ASSERT_TRUE(server.addUser("alice", "alice-secret")) << server.failure();
    ASSERT_TRUE(server.addUser("carol", "carol-secret")) << server.failure();
    const testsupport::ScopedEnv trusted("SSL_CERT_FILE", server.caFile().c_str());
    e2e::E2eSession::saveAccount("alice@localhost", "alice-secret", server.starttlsPort());
    testservers::SlixmppPeer carol;
    ASSERT_TRUE(carol.start(server, "carol@localhost/peer", "carol-secret")) << carol.failure();

    RecordingSounds sounds;
    ProgramMainForm program([&](MainFormServices& services) { services.sounds = &sounds; });
    program.showMainWindow();
    MainForm& form = program.mainForm();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return form.connectionState() == ConnectionControl::kReady; }))
        << server.log();
    RoomInfo lounge{u"Lounge", u"Conference.localhost", u"alice", u"", 0};
    form.rooms().joinChosenRoom(lounge);
    const auto joined = [&] {
        const MucInfo* info = form.rooms().findRoom(u"lounge@conference.localhost");
        return info != nullptr && info->ownPresenceSeen;
    };
    ASSERT_TRUE(e2e::E2eSession::runUntil(joined)) << server.log();
    auto* view = static_cast<ChatView*>(
        form.chats().findChatView(form.rooms().findRoom(u"lounge@conference.localhost")->room.get()));
    ASSERT_NE(view, nullptr);

    ASSERT_TRUE(carol.command("join lounge@conference.localhost/carol"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return static_cast<ContactList*>(view->occupantList())->shownItems().count() == 2;
    })) << carol.output();
    ASSERT_TRUE(carol.command("groupchat lounge@conference.localhost alice, welcome"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return view->page()->document()->toPlainText().contains(QStringLiteral("alice, welcome"));
    })) << carol.output();
    const TextRun line = runWith(view, QStringLiteral("alice, welcome"));
    EXPECT_EQ(line.color, QColor(0xFF, 0, 0));
    EXPECT_TRUE(line.bold);
    EXPECT_EQ(sounds.played, std::vector<int>{310});
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::saveScreenshot(view->window(), QStringLiteral("e2e_rooms_ejabberd")).isNull());
}

}  // namespace

// Rooms joined again after the connection dropped, end to end: the program's own controller and room windows
// on a private X server managed by openbox, the real engine, Prosody killed and started again, and carol's
// client in the rooms. The program signs in again by itself and rejoins every room, while alice's windows
// and keys stay where she left them.
#include "e2e/E2eSession.h"
#include "support/PointerInput.h"
#include "support/ServerPixels.h"
#include "support/ShownText.h"
#include "support/X11Properties.h"

#include "app/ChatFakes.h"
#include "app/ChatRooms.h"
#include "app/ChatWindows.h"
#include "app/ConnectionControl.h"
#include "app/MainForm.h"
#include "app/MainFormServices.h"
#include "data/Settings.h"
#include "ui/toolkit/Caption.h"
#include "ui/toolkit/WindowStack.h"
#include "ui/views/ChatView.h"
#include "ui/views/ChatViewStackFixture.h"
#include "ui/views/ProgramMainForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace quorvalen;
using namespace std::chrono_literals;
using e2e::E2eSession;
using stacktest::onButton;
using stacktest::onCaption;
using stacktest::oneActiveMember;
using stacktest::stacksSettledOnServer;

namespace {

/// The program signed in as alice (remembered account), with recording sounds and toasts (no toast window
/// covers a room's), and carol's account for the client that checks the rooms from the server's side.
class RoomRejoinEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings() = Settings();  // no room, nor a saved chat place, left by the test before
        ASSERT_TRUE(session_.start([](testservers::ProsodyServer& server) {
            return server.addUser("carol", "carol-secret");
        })) << session_.failure();
        session_.saveAliceAccount();
        connection_ = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection_), 0);
        program_ = std::make_unique<ProgramMainForm>([this](MainFormServices& services) {
            services.sounds = &sounds_;
            services.makeToastStack = [this](NotificationStackListener&) {
                auto toasts = std::make_unique<RecordingToasts>();
                toasts_ = toasts.get();
                return std::unique_ptr<ToastStackView>(std::move(toasts));
            };
        });
        program_->showMainWindow();
        ASSERT_TRUE(E2eSession::runUntil([&] { return ready(); })) << session_.server().log();
    }

    void TearDown() override {
        program_.reset();
        carol_.stop();
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
        }
    }

    MainForm& form() const { return program_->mainForm(); }
    bool ready() const { return form().connectionState() == ConnectionControl::kReady; }
    static String jidOf(const char* node) {
        return String::fromUtf8(std::string(node) + "@conference.localhost");
    }
    ChatView* roomView(const char* node) const {
        const MucInfo* info = form().rooms().findRoom(jidOf(node));
        return info != nullptr ? static_cast<ChatView*>(form().chats().findChatView(info->room.get()))
                               : nullptr;
    }
    /// The room has let alice in since it was last joined.
    bool inRoom(const char* node) const {
        const MucInfo* info = form().rooms().findRoom(jidOf(node));
        return info != nullptr && info->joinedAt > 0 && info->ownPresenceSeen;
    }
    bool carolSaw(const std::string& text) const {
        for (const std::string& line : carol_.lines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    uint32_t activeXWindow() const {
        const std::vector<uint32_t> active = testsupport::listProperty(
            connection_, testsupport::rootWindow(connection_), "_NET_ACTIVE_WINDOW");
        return active.empty() ? 0 : active.front();
    }
    static uint32_t idOf(const WindowStack* stack) { return static_cast<uint32_t>(stack->window()->winId()); }
    /// Where the X server has the stack's window.
    QRect onServer(const WindowStack* stack) const {
        return testsupport::geometryOnServer(connection_, *stack->window());
    }
    static std::string text(const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    }
    std::string taskBarTitle(const WindowStack* stack) const {
        return testsupport::textProperty(connection_, idOf(stack), "_NET_WM_NAME");
    }

    /// Joins the room as the join dialog does; its window, activated, once the room has let alice in and
    /// the window manager has the window where the program put it. Null when that did not happen.
    ChatView* join(const char* node) {
        RoomInfo chosen{String::fromUtf8(node), u"conference.localhost", u"alice", u"", 0};
        form().rooms().joinChosenRoom(chosen);
        ChatView* view = nullptr;
        E2eSession::runUntil([&] {
            view = roomView(node);
            return view != nullptr && inRoom(node) && view->isActive() && view->isUnobscured() &&
                   stacksSettledOnServer();
        });
        return view != nullptr && inRoom(node) && view->isActive() ? view : nullptr;
    }
    /// The user clicks the window's "–": its stack goes to the task bar.
    ::testing::AssertionResult minimizedByItsButton(ChatView* view) {
        const WindowStack* stack = WindowStack::find(view);
        if (!testsupport::clickAt(onButton(*view, view->caption()->minimizeRect())) ||
            !E2eSession::runUntil([&] {
                return stack->window()->isMinimized() && !testsupport::isViewable(connection_, idOf(stack));
            })) {
            return ::testing::AssertionFailure() << view->contact()->name.toUtf8() << " not minimized";
        }
        return ::testing::AssertionSuccess();
    }
    /// The page's visible text, without the direction isolates around names and messages.
    static QString pageText(ChatView* view) {
        return testsupport::withoutIsolates(testsupport::shownBlocksText(*view->page()->document()));
    }
    static void picture(const QString& name) {
        QApplication::processEvents();
        E2eSession::screenshotScreen(name);
    }

    mutable E2eSession session_;
    testservers::SlixmppPeer carol_;
    RecordingSounds sounds_;
    RecordingToasts* toasts_ = nullptr;
    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<ProgramMainForm> program_;
};

// Rooms r1 and r4 each alone in a stack, minimized, r4 with a line naming alice unread; r7 alone, folded to
// its title and active, the keys with it. The server dies and comes back, the program signs in again and
// rejoins the three rooms: the minimized stacks stay minimized, r7 stays folded where it was and keeps the
// role, the task-bar titles and the keys; r4 still flashes and is unread, and nothing else calls for alice.
// What she types next goes to no other room, and once she opens r7 her line goes to r7 alone.
TEST_F(RoomRejoinEndToEndTest, ARejoinAfterAReconnectionLeavesTheRoomWindowsAndTheKeysWhereTheUserLeftThem) {
    ChatView* r1 = join("r1");
    ASSERT_NE(r1, nullptr);
    ASSERT_TRUE(minimizedByItsButton(r1));
    ChatView* r4 = join("r4");
    ASSERT_NE(r4, nullptr);
    ASSERT_TRUE(session_.bob().command("join r4@conference.localhost/bobby"));
    ASSERT_TRUE(E2eSession::runUntil([&] {
        const MucInfo* info = form().rooms().findRoom(jidOf("r4"));
        return info->occupants.count(u"r4@conference.localhost/bobby") == 1;
    })) << session_.bob().output();
    ASSERT_TRUE(minimizedByItsButton(r4));
    ChatView* r7 = join("r7");
    ASSERT_NE(r7, nullptr);
    const WindowStack* stack1 = WindowStack::find(r1);
    const WindowStack* stack4 = WindowStack::find(r4);
    const WindowStack* stack7 = WindowStack::find(r7);
    ASSERT_EQ(WindowStack::all().size(), 3u);
    for (const WindowStack* stack : {stack1, stack4, stack7}) {
        ASSERT_EQ(stack->members().size(), 1u);
    }
    // The program activated r7: one click on its title folds it, and it keeps the role and the keys.
    ASSERT_TRUE(testsupport::clickAt(onCaption(*r7)));
    ASSERT_TRUE(E2eSession::runUntil([&] {
        return r7->isCollapsed() && r7->isActive() && QApplication::focusWidget() == r7 &&
               activeXWindow() == idOf(stack7) && stacksSettledOnServer();
    }));
    const QRect place7 = stack7->window()->geometry();
    const QRect onServer7 = onServer(stack7);
    // Bob names alice in r4 while it is minimized: it flashes and is marked unread, as it should stay until
    // she turns to it.
    ASSERT_TRUE(session_.bob().command("groupchat r4@conference.localhost alice, are you there?"));
    ASSERT_TRUE(E2eSession::runUntil([&] {
        return r4->contact()->unread && r4->isFlashing() && !sounds_.played.empty();
    })) << session_.bob().output();
    ASSERT_EQ(toasts_->groupChats.size(), 1u);
    const std::size_t soundsBefore = sounds_.played.size();
    const std::size_t toastsEnded = toasts_->removed.size();
    std::map<const WindowStack*, std::string> titles;
    for (const WindowStack* stack : {stack1, stack4, stack7}) {
        titles[stack] = taskBarTitle(stack);
    }
    ASSERT_EQ(titles[stack7], "r7@conference.localhost");

    // The connection drops as on a network failure: the server is killed, and no goodbye reaches anyone.
    const pid_t server = session_.server().pid();
    ASSERT_GT(server, 0);
    ASSERT_EQ(kill(server, SIGKILL), 0);
    ASSERT_TRUE(E2eSession::runUntil([&] { return !ready(); }, 30s)) << "the program sees the server go";
    picture(QStringLiteral("e2e_room_rejoin_connection_down"));

    // The server is back; the program signs in again and the rooms let alice in again.
    ASSERT_TRUE(session_.server().restart()) << session_.server().failure();
    ASSERT_TRUE(
        E2eSession::runUntil([&] { return ready() && inRoom("r1") && inRoom("r4") && inRoom("r7"); }, 90s))
        << session_.server().log();
    // The server has her in each room: carol, entering after her, is told so. Once alice's program shows
    // carol in a room, that room's answers to the rejoin (its history and topic) are behind it.
    ASSERT_TRUE(carol_.start(session_.server(), "carol@localhost/peer", "carol-secret")) << carol_.failure();
    for (const char* node : {"r1", "r4", "r7"}) {
        ASSERT_TRUE(carol_.command(std::string("join ") + node + "@conference.localhost/carol"));
    }
    for (const char* node : {"r1", "r4", "r7"}) {
        SCOPED_TRACE(node);
        const std::string room = std::string(node) + "@conference.localhost";
        EXPECT_TRUE(E2eSession::runUntil([&] {
            const MucInfo* info = form().rooms().findRoom(jidOf(node));
            const auto carol = info->occupants.find(String::fromUtf8(room + "/carol"));
            return carolSaw("presence " + room + "/alice available") && carol != info->occupants.end() &&
                   carol->second->show != 0;
        })) << carol_.output();
    }

    // Each window as alice left it.
    EXPECT_EQ(WindowStack::all().size(), 3u);
    for (const WindowStack* stack : {stack1, stack4}) {
        EXPECT_TRUE(stack->window()->isMinimized());
        EXPECT_FALSE(testsupport::isViewable(connection_, idOf(stack)));
    }
    EXPECT_TRUE(r7->isCollapsed());
    EXPECT_EQ(stack7->window()->geometry(), place7) << text(stack7->window()->geometry());
    EXPECT_EQ(onServer(stack7), onServer7) << text(onServer(stack7));
    // The role, the keys and the active window are still r7's, and every task-bar entry keeps its title.
    EXPECT_TRUE(r7->isActive());
    EXPECT_TRUE(oneActiveMember(stack7));
    EXPECT_EQ(QApplication::focusWidget(), r7);
    EXPECT_EQ(activeXWindow(), idOf(stack7)) << "r1 " << idOf(stack1) << ", r4 " << idOf(stack4);
    for (const WindowStack* stack : {stack1, stack4, stack7}) {
        EXPECT_EQ(taskBarTitle(stack), titles[stack]);
    }
    // Nothing new calls for her attention, and r4's line still waits for her.
    for (ChatView* view : {r1, r4, r7}) {
        EXPECT_EQ(view->isFlashing(), view == r4) << view->contact()->name.toUtf8();
        EXPECT_EQ(view->contact()->unread, view == r4) << view->contact()->name.toUtf8();
    }
    EXPECT_EQ(toasts_->groupChats.size(), 1u);
    EXPECT_EQ(toasts_->removed.size(), toastsEnded);
    EXPECT_EQ(sounds_.played.size(), soundsBefore);
    picture(QStringLiteral("e2e_room_rejoin_rejoined"));

    // She types on and presses Enter: r7 is folded, so the keys go to no room's input, and no line to any
    // room. Then she opens r7 by its title and says her line there; the events reach the program in order,
    // so once her line is in r7's input the keys before it have been handled.
    ASSERT_TRUE(testsupport::xdotool({"type", "--delay", "20", "typed while folded"}));
    ASSERT_TRUE(testsupport::xdotool({"key", "Return"}));
    ASSERT_TRUE(testsupport::clickAt(onCaption(*r7)));
    ASSERT_TRUE(E2eSession::runUntil([&] { return !r7->isCollapsed() && r7->inputEdit()->hasFocus(); }));
    ASSERT_TRUE(testsupport::xdotool({"type", "--delay", "20", "back after the drop"}));
    ASSERT_TRUE(E2eSession::runUntil([&] {
        return r7->inputEdit()->toPlainText() == QStringLiteral("back after the drop");
    })) << r7->inputEdit()->toPlainText().toStdString();
    EXPECT_TRUE(r1->inputEdit()->toPlainText().isEmpty()) << r1->inputEdit()->toPlainText().toStdString();
    EXPECT_TRUE(r4->inputEdit()->toPlainText().isEmpty()) << r4->inputEdit()->toPlainText().toStdString();
    ASSERT_TRUE(testsupport::xdotool({"key", "Return"}));
    ASSERT_TRUE(E2eSession::runUntil([&] {
        return carolSaw("message r7@conference.localhost/alice groupchat back after the drop") &&
               pageText(r7).contains(QStringLiteral("back after the drop"));
    })) << carol_.output()
        << pageText(r7).toStdString();
    EXPECT_TRUE(r7->inputEdit()->toPlainText().isEmpty());
    // The room sends alice's lines to carol in the order she said them: anything said before this line has
    // reached her by now.
    for (const std::string& line : carol_.lines()) {
        if (line.find("/alice groupchat") != std::string::npos) {
            EXPECT_EQ(line, "message r7@conference.localhost/alice groupchat back after the drop");
        }
    }
    EXPECT_TRUE(r7->isActive());
    EXPECT_TRUE(stack1->window()->isMinimized());
    EXPECT_TRUE(stack4->window()->isMinimized());
    picture(QStringLiteral("e2e_room_rejoin_line_said_in_the_room_typed_in"));
}

}  // namespace

// Chat windows in stacks end to end: the program's own controller and chat windows on a private X server
// managed by openbox, the real engine, Prosody, and bob's and carol's clients writing to alice. Real pointer
// input (xdotool) collapses, tears off, docks back, minimizes and moves the stack; a restart opens the next
// chat where the stack was left.
#include "e2e/E2eSession.h"

#include "app/ChatFakes.h"
#include "app/ChatRooms.h"
#include "app/ChatWindows.h"
#include "app/ConnectionControl.h"
#include "app/MainForm.h"
#include "app/MainFormServices.h"
#include "data/Settings.h"
#include "support/PointerInput.h"
#include "support/Screenshots.h"
#include "support/ServerPixels.h"
#include "support/X11Properties.h"
#include "ui/toolkit/Caption.h"
#include "ui/toolkit/ScreenGeometry.h"
#include "ui/toolkit/WindowStack.h"
#include "ui/views/ChatView.h"
#include "ui/views/ProgramMainForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

/// The program signed in as alice (remembered account) with recording sounds and toasts (no toast window
/// covers a stack), and bob and carol as her contacts, each with a client of their own.
class ChatStacksEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.start([](testservers::ProsodyServer& server) {
            return server.addUser("carol", "carol-secret");
        })) << session_.failure();
        ASSERT_TRUE(carol_.start(session_.server(), "carol@localhost/peer", "carol-secret"))
            << carol_.failure();
        settings().chatWindowRect = WindowRect{};  // new chats start at the default place, not a saved one
        session_.saveAliceAccount();
        connection_ = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection_), 0);
        startProgram();
    }

    void TearDown() override {
        program_.reset();
        carol_.stop();
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
        }
    }

    void startProgram() {
        program_ = std::make_unique<ProgramMainForm>([this](MainFormServices& services) {
            services.sounds = &sounds_;
            services.makeToastStack = [this](NotificationStackListener&) {
                auto toasts = std::make_unique<RecordingToasts>();
                toasts_ = toasts.get();
                return std::unique_ptr<ToastStackView>(std::move(toasts));
            };
        });
        program_->showMainWindow();
        ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
            return form().connectionState() == ConnectionControl::kReady;
        })) << session_.server().log();
        for (const auto& [jid, name] :
             {std::pair{u"bob@localhost", u"Bob"}, std::pair{u"carol@localhost", u"Carol"},
              std::pair{u"dave@localhost", u"Dave"}}) {
            RosterElement* contact = form().findOrCreateContact(jid);
            contact->name = name;
            contact->show = 1;
            contact->notInRoster = false;
        }
    }

    MainForm& form() const { return program_->mainForm(); }
    ChatView* window(const char16_t* jid) const {
        return static_cast<ChatView*>(form().chats().findChatView(form().findOrCreateContact(jid)));
    }
    /// A message from the peer has opened its chat window.
    ::testing::AssertionResult writes(testservers::SlixmppPeer& peer, const char16_t* jid,
                                      const std::string& text) {
        if (!peer.command("message alice@localhost " + text)) {
            return ::testing::AssertionFailure() << "the peer took no command";
        }
        if (!e2e::E2eSession::runUntil([&] { return window(jid) != nullptr && window(jid)->isVisible(); })) {
            return ::testing::AssertionFailure() << "no window for " << String(jid).toUtf8();
        }
        return ::testing::AssertionSuccess();
    }

    /// A point on the window's caption, left of its buttons, on the screen.
    static QPoint onCaption(const ChatView* view) {
        return screenGeometry(*view->caption()).topLeft() + QPoint(60, 12);
    }
    /// Every stack's place and windows, for failure messages.
    static std::string stacksNow() {
        std::string text;
        for (const WindowStack* stack : WindowStack::all()) {
            text += "[" + std::to_string(stack->left()) + "," + std::to_string(stack->top()) + " to " +
                    std::to_string(stack->right()) + "," + std::to_string(stack->bottom());
            for (const QWidget* member : stack->members()) {
                text += " " + static_cast<const ChatView*>(member)->contact()->name.toUtf8();
            }
            text += "] ";
        }
        return text;
    }
    /// Presses on the point, moves through the others, waiting after each until `reached` holds for it, and
    /// releases.
    static ::testing::AssertionResult drag(QPoint from, const std::vector<QPoint>& through,
                                           const std::function<bool(QPoint)>& reached) {
        if (!testsupport::movePointer(from) || !testsupport::pressButton() ||
            !e2e::E2eSession::runUntil([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; })) {
            return ::testing::AssertionFailure() << "no press at " << from.x() << "," << from.y();
        }

        for (const QPoint& point : through) {
            if (!testsupport::movePointer(point) ||
                !e2e::E2eSession::runUntil([&] { return reached(point); }, 5s)) {
                testsupport::releaseButton();
                return ::testing::AssertionFailure()
                       << "pointer at " << point.x() << "," << point.y() << ": " << stacksNow();
            }
        }
        if (!testsupport::releaseButton() ||
            !e2e::E2eSession::runUntil([] { return QGuiApplication::mouseButtons() == Qt::NoButton; })) {
            return ::testing::AssertionFailure() << "no release";
        }
        return ::testing::AssertionSuccess();
    }
    /// Asks the window manager to maximize the window and waits for its whole answer: the window fills the
    /// work area in Qt and on the X server, so that buttons aimed at are where they stay. The window is marked
    /// maximized before it is sized.
    bool maximizedOnServer(QWidget* window) const {
        testsupport::requestMaximized(connection_, static_cast<uint32_t>(window->winId()), true);
        const QRect work = window->screen()->availableGeometry();
        return e2e::E2eSession::runUntil([&] {
            return window->isMaximized() && window->geometry() == work &&
                   testsupport::geometryOnServer(connection_, *window) == work;
        });
    }
    static QPoint topLeft(const WindowStack* stack) { return QPoint(stack->left(), stack->top()); }

    /// Each window is in exactly one stack, which holds it, and no other stack lists it.
    static ::testing::AssertionResult inOneStack(std::initializer_list<const ChatView*> views) {
        for (const ChatView* view : views) {
            const WindowStack* home = WindowStack::find(view);
            std::size_t listed = 0;
            for (const WindowStack* stack : WindowStack::all()) {
                listed += static_cast<std::size_t>(
                    std::count(stack->members().begin(), stack->members().end(), view));
            }
            if (home == nullptr || listed != 1 || view->parentWidget() != home->window()) {
                return ::testing::AssertionFailure()
                       << view->contact()->name.toUtf8() << " listed " << listed;
            }
        }
        return ::testing::AssertionSuccess();
    }
    static void picture(const QString& name) {
        QApplication::processEvents();
        e2e::E2eSession::screenshotScreen(name);
    }

    mutable e2e::E2eSession session_;
    testservers::SlixmppPeer carol_;
    RecordingSounds sounds_;
    RecordingToasts* toasts_ = nullptr;
    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<ProgramMainForm> program_;
};

TEST_F(ChatStacksEndToEndTest, TwoChatsShareAStackCollapseTearOffDockBackMinimizeAndReopenWhereLeft) {
    ASSERT_TRUE(writes(session_.bob(), u"bob@localhost", "hello"));
    ASSERT_TRUE(writes(carol_, u"carol@localhost", "hi there"));
    ChatView* bob = window(u"bob@localhost");
    ChatView* carol = window(u"carol@localhost");
    WindowStack* stack = WindowStack::find(bob);
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->members(), (Vector<QWidget*>{bob, carol}));
    EXPECT_EQ(carol->caption()->regionMode, Caption::RegionFlat);
    const int bobHeight = bob->height();
    const int carolHeight = carol->height();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return bob->isUnobscured() && carol->isUnobscured(); }));
    picture(QStringLiteral("e2e_stacks_two_chats"));

    // Carol's window opened without the focus: the first click activates it, the second collapses it.
    ASSERT_TRUE(testsupport::clickAt(onCaption(carol)));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return carol->isActive(); }));
    EXPECT_FALSE(carol->isCollapsed());
    ASSERT_TRUE(testsupport::clickAt(onCaption(carol)));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return carol->isCollapsed(); }));
    EXPECT_EQ(carol->height(), ChatView::kCollapsedHeight);
    EXPECT_EQ(stack->bottom(), stack->top() + bobHeight + ChatView::kCollapsedHeight);
    picture(QStringLiteral("e2e_stacks_lower_collapsed"));

    // Dragged down and far to the right, it leaves the stack and follows the pointer (to where it fits on the
    // screen expanded, so the window manager leaves it there).
    const QPoint grip = onCaption(carol);
    const QPoint offset = grip - carol->windowRect().toQRect().topLeft();
    const QPoint away = grip + QPoint(700, 60);
    ASSERT_TRUE(drag(grip, {grip + QPoint(0, 40), grip + QPoint(350, 50), away}, [&](QPoint point) {
        const WindowStack* home = WindowStack::find(carol);
        return home != stack && topLeft(home) == point - offset;
    }));
    WindowStack* torn = WindowStack::find(carol);
    EXPECT_EQ(torn->members(), (Vector<QWidget*>{carol}));
    EXPECT_EQ(stack->members(), (Vector<QWidget*>{bob}));
    EXPECT_EQ(carol->caption()->regionMode, Caption::RegionSkin);
    EXPECT_TRUE(carol->isCollapsed()) << "a drag neither collapses nor expands";
    EXPECT_TRUE(inOneStack({bob, carol}));
    picture(QStringLiteral("e2e_stacks_torn_off"));

    // A click on the collapsed caption expands it again, in its own stack.
    ASSERT_TRUE(testsupport::clickAt(onCaption(carol)));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return !carol->isCollapsed(); }));
    EXPECT_EQ(carol->height(), carolHeight);
    EXPECT_EQ(WindowStack::find(carol), torn);

    // Back under bob's window, 10 pixels below its bottom and 20 to the right: it docks there while dragged
    // (its own stack still) and joins bob's stack on release.
    const QPoint from = onCaption(carol);
    const QPoint under = QPoint(stack->left() + 20, stack->bottom() + 10) + offset;
    const QPoint dockedAt(stack->left(), stack->bottom());
    ASSERT_TRUE(drag(from, {under + QPoint(0, 80), under}, [&](QPoint point) {
        return WindowStack::find(carol) == torn &&
               topLeft(torn) == (point == under ? dockedAt : point - offset);
    }));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return WindowStack::find(carol) == stack; }));
    EXPECT_EQ(stack->members(), (Vector<QWidget*>{bob, carol}));
    EXPECT_EQ(WindowStack::all(), (Vector<WindowStack*>{stack}));
    EXPECT_EQ(WindowStack::current(), stack);
    EXPECT_EQ(carol->caption()->regionMode, Caption::RegionFlat);
    EXPECT_TRUE(inOneStack({bob, carol}));
    EXPECT_EQ(carol->windowRect(), (Rect{stack->left(), stack->top() + bobHeight, stack->right(),
                                         stack->top() + bobHeight + carolHeight}));
    EXPECT_TRUE(e2e::E2eSession::runUntil([&] { return carol->isActive(); }));
    picture(QStringLiteral("e2e_stacks_docked_back"));

    // Bob's minimize button takes both windows out of sight behind the stack's one task-bar entry.
    const Rect button = bob->caption()->minimizeRect();
    ASSERT_TRUE(testsupport::clickAt(screenGeometry(*bob->caption()).topLeft() +
                                     QPoint(button.left + 4, button.top + 4)));
    const auto stackId = static_cast<uint32_t>(stack->window()->winId());
    ASSERT_TRUE(e2e::E2eSession::runUntil(
        [&] { return stack->window()->isMinimized() && !testsupport::isViewable(connection_, stackId); }));
    EXPECT_FALSE(bob->isUnobscured());
    EXPECT_FALSE(carol->isUnobscured());
    const std::vector<uint32_t> clients =
        testsupport::listProperty(connection_, testsupport::rootWindow(connection_), "_NET_CLIENT_LIST");
    EXPECT_EQ(std::count(clients.begin(), clients.end(), stackId), 1);
    EXPECT_EQ(clients.size(), 2u) << "the main window and the one stack";
    picture(QStringLiteral("e2e_stacks_minimized"));

    // Back on the screen and dragged by bob's caption to the left: a second later its place is saved.
    bob->restoreStack();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return bob->isUnobscured(); }));
    const QPoint start = onCaption(bob);
    const QPoint moved(-60, 40);
    const QPoint place = topLeft(stack) + moved;
    ASSERT_TRUE(drag(start, {start + QPoint(-30, 20), start + moved},
                     [&](QPoint point) { return topLeft(stack) == place - moved + (point - start); }));
    const WindowRect expected{place.x(), place.y(), place.x() + bob->width(), place.y() + bobHeight};
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return settings().chatWindowRect == expected; }, 10s))
        << settings().chatWindowRect.left << "," << settings().chatWindowRect.top;

    // The next start reads the place from its settings file and opens a new chat there.
    program_.reset();
    settings().chatWindowRect = WindowRect{};
    startProgram();
    EXPECT_EQ(settings().chatWindowRect, expected);
    ASSERT_TRUE(writes(session_.bob(), u"bob@localhost", "back again"));
    ChatView* reopened = window(u"bob@localhost");
    EXPECT_EQ(reopened->windowRect(), (Rect{expected.left, expected.top, expected.right, expected.bottom}));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return reopened->isUnobscured(); }));
    picture(QStringLiteral("e2e_stacks_reopened_at_saved_place"));
}

// A stack minimized by the window manager stays minimized when a contact with no chat open writes: the
// message shows as a toast, and the stack, restored by the user, shows the new chat in its place, drawn.
TEST_F(ChatStacksEndToEndTest, ANewChatJoinsAMinimizedStackWithoutRestoringItAndShowsWhenRestored) {
    RosterElement* bob = form().findOrCreateContact(u"bob@localhost");
    RosterElement* dave = form().findOrCreateContact(u"dave@localhost");
    form().chats().showChatView(dave, true);
    form().chats().showChatView(bob, true);
    ChatView* daveView = window(u"dave@localhost");
    ChatView* bobView = window(u"bob@localhost");
    WindowStack* stack = WindowStack::find(bobView);
    ASSERT_EQ(stack->members(), (Vector<QWidget*>{daveView, bobView}));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return bobView->isActive(); }));
    ASSERT_TRUE(testsupport::clickAt(onCaption(daveView)));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return daveView->isActive(); }));
    ASSERT_TRUE(testsupport::clickAt(onCaption(daveView)));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return daveView->isCollapsed(); }));
    const auto stackId = static_cast<uint32_t>(stack->window()->winId());
    ASSERT_TRUE(testsupport::xdotool({"windowminimize", std::to_string(stackId)}));
    ASSERT_TRUE(e2e::E2eSession::runUntil(
        [&] { return stack->window()->isMinimized() && !testsupport::isViewable(connection_, stackId); }));

    ASSERT_TRUE(carol_.command("message alice@localhost are you there?"));
    ASSERT_TRUE(e2e::E2eSession::runUntil(
        [&] { return window(u"carol@localhost") != nullptr && !toasts_->chats.empty(); }));
    ChatView* carolView = window(u"carol@localhost");
    EXPECT_EQ(toasts_->chats, (std::vector<std::string>{"carol@localhost are you there?"}));
    EXPECT_EQ(WindowStack::find(carolView), stack);
    // The window manager has answered whatever the program asked before it moves the main window.
    QWidget* main = e2e::E2eSession::findWidget("QuorvalenMainWindow");
    ASSERT_NE(main, nullptr);
    const QPoint mainAt = main->pos() + QPoint(0, 10);
    main->move(mainAt);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return main->pos() == mainAt; }));
    EXPECT_TRUE(stack->window()->isMinimized());
    EXPECT_FALSE(testsupport::isViewable(connection_, stackId)) << stacksNow();
    picture(QStringLiteral("e2e_stacks_new_chat_while_minimized"));

    stack->window()->showNormal();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return testsupport::isViewable(connection_, stackId) && carolView->isUnobscured();
    })) << stacksNow();
    EXPECT_EQ(stack->members(), (Vector<QWidget*>{daveView, bobView, carolView}));
    EXPECT_TRUE(carolView->isVisible());
    EXPECT_EQ(carolView->width(), stack->window()->width());
    picture(QStringLiteral("e2e_stacks_restored_with_the_new_chat"));
}

// A chat collapsed to its caption in the active stack window shows none of its lines: a message to it is
// toasted and marks the contact unread, though the chat is the stack's active member (as a collapsed chat is
// once no chat of its stack is open); opening it by its caption counts as seeing the message.
TEST_F(ChatStacksEndToEndTest, AMessageToACollapsedChatOfTheActiveStackWindowIsMarkedUnread) {
    RosterElement* bob = form().findOrCreateContact(u"bob@localhost");
    RosterElement* carol = form().findOrCreateContact(u"carol@localhost");
    form().chats().showChatView(carol, true);
    form().chats().showChatView(bob, true);
    ChatView* bobView = window(u"bob@localhost");
    ChatView* carolView = window(u"carol@localhost");
    WindowStack* stack = WindowStack::find(carolView);
    ASSERT_EQ(stack->members().size(), 2u);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return bobView->isActive() && bobView->isUnobscured(); }));
    // The program activated the window: one click on the active chat's title collapses it, and the open
    // Carol takes the role, so one click on hers collapses her too; with no chat open she stays active.
    ASSERT_TRUE(testsupport::clickAt(onCaption(bobView)));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return bobView->isCollapsed() && carolView->isActive(); }));
    ASSERT_TRUE(testsupport::clickAt(onCaption(carolView)));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return carolView->isCollapsed(); }));
    ASSERT_TRUE(carolView->isActive());
    ASSERT_TRUE(stack->window()->isActiveWindow());
    toasts_->removed.clear();

    ASSERT_TRUE(carol_.command("message alice@localhost did you see this?"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return !toasts_->chats.empty(); }));
    EXPECT_EQ(toasts_->chats, (std::vector<std::string>{"carol@localhost did you see this?"}));
    EXPECT_TRUE(carol->unread);
    EXPECT_TRUE(carolView->isFlashing());
    EXPECT_TRUE(carolView->isCollapsed()) << "a message opens nothing";
    picture(QStringLiteral("e2e_stacks_collapsed_chat_marked_unread"));

    ASSERT_TRUE(testsupport::clickAt(onCaption(carolView)));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return !carolView->isCollapsed(); }));
    EXPECT_FALSE(carol->unread);
    EXPECT_FALSE(carolView->isFlashing());
    EXPECT_EQ(toasts_->removed, (std::vector<std::string>{"carol@localhost"}));
}

// Bob open over Carol, open and holding the keys (the user clicked into her input): Bob's minimize button
// minimizes the stack without handing him the role (a click on it gives no chat the keys), and the restore
// brings Carol back with the keys, the window titled hers; in a maximized stack too.
TEST_F(ChatStacksEndToEndTest, AnotherOpenChatsMinimizeButtonLeavesTheKeysWithTheChatTheUserTypesIn) {
    RosterElement* bob = form().findOrCreateContact(u"bob@localhost");
    RosterElement* carol = form().findOrCreateContact(u"carol@localhost");
    form().chats().showChatView(bob, true);
    form().chats().showChatView(carol, true);
    ChatView* bobView = window(u"bob@localhost");
    ChatView* carolView = window(u"carol@localhost");
    WindowStack* stack = WindowStack::find(carolView);
    ASSERT_EQ(stack->members(), (Vector<QWidget*>{bobView, carolView}));
    QWidget* stackWindow = stack->window();
    const auto stackId = static_cast<uint32_t>(stackWindow->winId());
    for (const bool maximized : {false, true}) {
        SCOPED_TRACE(maximized ? "maximized" : "normal");
        if (maximized) {
            ASSERT_TRUE(maximizedOnServer(stackWindow));
        }
        ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return carolView->isUnobscured() && bobView->isUnobscured(); }));
        ASSERT_TRUE(testsupport::clickAt(screenGeometry(*carolView->inputEdit()).center()));
        ASSERT_TRUE(e2e::E2eSession::runUntil(
            [&] { return carolView->isActive() && carolView->inputEdit()->hasFocus(); }));

        const Rect button = bobView->caption()->minimizeRect();
        ASSERT_TRUE(testsupport::clickAt(screenGeometry(*bobView->caption()).topLeft() +
                                         QPoint((button.left + button.right) / 2, (button.top + button.bottom) / 2)));
        ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
            return stackWindow->isMinimized() && !stackWindow->isActiveWindow() &&
                   !testsupport::isViewable(connection_, stackId);
        }));
        EXPECT_EQ(stack->activeWindow(), carolView);
        EXPECT_EQ(stackWindow->windowTitle(), QStringLiteral("Carol"));
        ASSERT_TRUE(testsupport::xdotool({"windowactivate", std::to_string(stackId)}));
        ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
            return !stackWindow->isMinimized() && stackWindow->isActiveWindow() && carolView->isUnobscured();
        })) << stacksNow();

        EXPECT_EQ(stack->activeWindow(), carolView);
        EXPECT_EQ(stackWindow->windowTitle(), QStringLiteral("Carol"));
        ASSERT_TRUE(testsupport::xdotool({"type", "hi"}));
        EXPECT_TRUE(e2e::E2eSession::runUntil([&] { return carolView->inputEdit()->toPlainText() == "hi"; }))
            << carolView->inputEdit()->toPlainText().toStdString();
        EXPECT_EQ(bobView->inputEdit()->toPlainText(), QString());
        picture(QStringLiteral("e2e_stacks_restored_after_another_chats_minimize_") +
                (maximized ? "maximized" : "normal"));
        carolView->inputEdit()->clear();
    }
}

// Bob, Carol and Dave open in one stack, Bob holding the keys (the user clicked into his input): Dave's close
// button closes Dave without giving him the keys on the way (the release on it gives no chat the keys), so
// Bob stays the stack's active chat, the window titled his, and what is typed next goes to him, not to Carol,
// the nearest chat left; in a maximized stack too.
TEST_F(ChatStacksEndToEndTest, AnotherOpenChatsCloseButtonLeavesTheKeysWithTheChatTheUserTypesIn) {
    for (const bool maximized : {false, true}) {
        SCOPED_TRACE(maximized ? "maximized" : "normal");
        for (const char16_t* jid : {u"bob@localhost", u"carol@localhost", u"dave@localhost"}) {
            form().chats().showChatView(form().findOrCreateContact(jid), true);
        }
        ChatView* bobView = window(u"bob@localhost");
        ChatView* carolView = window(u"carol@localhost");
        ChatView* daveView = window(u"dave@localhost");
        WindowStack* stack = WindowStack::find(daveView);
        ASSERT_EQ(stack->members(), (Vector<QWidget*>{bobView, carolView, daveView})) << stacksNow();
        QWidget* stackWindow = stack->window();
        const auto stackId = static_cast<uint32_t>(stackWindow->winId());
        if (maximized) {
            ASSERT_TRUE(maximizedOnServer(stackWindow));
        }
        for (ChatView* view : {bobView, carolView, daveView}) {
            if (view->isCollapsed()) {
                view->expand();
            }
        }
        stack->layout();
        ASSERT_TRUE(e2e::E2eSession::runUntil(
            [&] { return bobView->isUnobscured() && daveView->isUnobscured() && !bobView->isCollapsed(); }));
        ASSERT_TRUE(testsupport::clickAt(screenGeometry(*bobView->inputEdit()).center()));
        ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return bobView->isActive() && bobView->inputEdit()->hasFocus(); }));

        const Rect button = daveView->caption()->closeRect();
        ASSERT_TRUE(testsupport::clickAt(screenGeometry(*daveView->caption()).topLeft() +
                                         QPoint((button.left + button.right) / 2, (button.top + button.bottom) / 2)));
        ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return !daveView->isVisible() && !daveView->isInStack(); }));
        EXPECT_EQ(stack->activeWindow(), bobView) << stacksNow();
        EXPECT_TRUE(e2e::E2eSession::runUntil([&] {
            return stackWindow->windowTitle() == QStringLiteral("Bob") && bobView->inputEdit()->hasFocus();
        })) << stackWindow->windowTitle().toStdString();
        ASSERT_TRUE(testsupport::xdotool({"type", "hi"}));
        EXPECT_TRUE(e2e::E2eSession::runUntil([&] { return bobView->inputEdit()->toPlainText() == "hi"; }))
            << bobView->inputEdit()->toPlainText().toStdString();
        EXPECT_EQ(carolView->inputEdit()->toPlainText(), QString());
        picture(QStringLiteral("e2e_stacks_after_another_chats_close_button_") + (maximized ? "maximized" : "normal"));
        bobView->inputEdit()->clear();
        if (maximized) {
            testsupport::requestMaximized(connection_, stackId, false);
            ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return !stackWindow->isMaximized(); }));
        }
    }
}

// Keys typed and a click made the moment a drag's release has come, as a quick user makes them, in the real
// program (its main window on the screen, its keys and clicks through the program's own filter): Carol torn
// off Bob's stack by her title, then docked back under it; each time the keys reach Carol's input, nothing
// typed is lost, and the click on Bob's title made at once after the tear-off reaches it.
TEST_F(ChatStacksEndToEndTest, KeysAndAClickAtOnceAfterATearOffOrADockReachWhereTheyAreAimed) {
    form().chats().showChatView(form().findOrCreateContact(u"bob@localhost"), true);
    form().chats().showChatView(form().findOrCreateContact(u"carol@localhost"), true);
    ChatView* bob = window(u"bob@localhost");
    ChatView* carol = window(u"carol@localhost");
    WindowStack* stack = WindowStack::find(carol);
    ASSERT_EQ(stack->members(), (Vector<QWidget*>{bob, carol})) << stacksNow();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return bob->isUnobscured() && carol->isUnobscured(); }));
    ASSERT_TRUE(testsupport::clickAt(screenGeometry(*carol->inputEdit()).center()));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return carol->isActive() && carol->inputEdit()->hasFocus(); }));

    for (const bool dock : {false, true}) {
        SCOPED_TRACE(dock ? "dock" : "tear-off");
        const QPoint from = onCaption(carol);
        const QPoint to = dock ? QPoint(stack->left() + 20, stack->bottom() + 10) + (from - topLeft(WindowStack::find(carol)))
                               : from + QPoint(500, 60);
        ASSERT_TRUE(testsupport::movePointer(from));
        ASSERT_TRUE(testsupport::pressButton());
        ASSERT_TRUE(e2e::E2eSession::runUntil([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }));
        ASSERT_TRUE(testsupport::movePointer(from + (to - from) / 2));
        ASSERT_TRUE(testsupport::movePointer(to));
        ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return carol->caption()->pressPoint().x() >= 0; }));
        const QPoint aim = testsupport::toServerPixels(onCaption(bob));
        int bobsReleases = 0;
        struct Releases : QObject {
            int* count;
            explicit Releases(int* c) : count(c) {}
            bool eventFilter(QObject*, QEvent* event) override {
                *count += event->type() == QEvent::MouseButtonRelease ? 1 : 0;
                return false;
            }
        } releases(&bobsReleases);
        bob->caption()->installEventFilter(&releases);
        // Release, keys and (after the tear-off) a click on Bob's title at once: the X server has them all
        // before the program has handled the release.
        ASSERT_TRUE(testsupport::xdotool({"mouseup", "1", "type", "--delay", "0", "hello"}));
        if (!dock) {
            ASSERT_TRUE(testsupport::xdotool(
                {"mousemove", "--sync", std::to_string(aim.x()), std::to_string(aim.y()), "click", "1"}));
            testsupport::notePressMadeDirectly();
        }
        EXPECT_TRUE(e2e::E2eSession::runUntil([&] { return carol->inputEdit()->toPlainText() == "hello"; }))
            << "typed: \"" << carol->inputEdit()->toPlainText().toStdString() << "\", Bob's: \""
            << bob->inputEdit()->toPlainText().toStdString() << "\" " << stacksNow();
        if (!dock) {
            EXPECT_TRUE(e2e::E2eSession::runUntil([&] { return bobsReleases == 1 && QWidget::mouseGrabber() == nullptr; }))
                << "the click right after the tear-off went elsewhere";
            ASSERT_NE(WindowStack::find(carol), stack);
        } else {
            EXPECT_TRUE(e2e::E2eSession::runUntil([&] { return WindowStack::find(carol) == stack; })) << stacksNow();
        }
        bob->caption()->removeEventFilter(&releases);
        EXPECT_EQ(bob->inputEdit()->toPlainText(), QString());
        picture(QStringLiteral("e2e_stacks_typed_at_once_after_") + (dock ? "dock" : "tear_off"));
        carol->inputEdit()->clear();
        bob->inputEdit()->clear();
        if (!dock) {
            // Carol takes the keys again in her own window, for the dock.
            ASSERT_TRUE(testsupport::clickAt(screenGeometry(*carol->inputEdit()).center()));
            ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return carol->isActive() && carol->inputEdit()->hasFocus(); }));
        }
    }
}

// A room's window is wider than a saved chat place of 240 pixels (its occupant list beside the page): placed
// beside the main window, it is placed at that width, and covers nothing of the main window.
TEST_F(ChatStacksEndToEndTest, ARoomPlacedLeftOfTheMainWindowDoesNotCoverIt) {
    QWidget* main = e2e::E2eSession::findWidget("QuorvalenMainWindow");
    ASSERT_NE(main, nullptr);
    const QRect mainPlace = main->frameGeometry();
    ASSERT_GE(mainPlace.left(), 400);
    // The saved place: flush left of the main window, 240 pixels wide.
    settings().chatWindowRect =
        WindowRect{mainPlace.left() - 240, mainPlace.top(), mainPlace.left(), mainPlace.top() + 300};
    RoomInfo talk{u"talk", u"conference.localhost", u"alice", u"", 0};
    form().rooms().joinChosenRoom(talk);
    ChatView* view = nullptr;
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        view = static_cast<ChatView*>(
            form().chats().findChatView(form().chats().findContact(u"talk@conference.localhost")));
        return view != nullptr && view->isVisible() && form().rooms().isJoined(u"talk@conference.localhost");
    }));
    WindowStack* stack = WindowStack::find(view);
    ASSERT_NE(stack, nullptr);
    const int least = view->minimumWidth();
    ASSERT_GT(least, 240);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return view->isUnobscured(); })) << stacksNow();
    EXPECT_EQ(stack->right(), mainPlace.left()) << stacksNow();
    EXPECT_EQ(stack->right() - stack->left(), least);
    EXPECT_FALSE(stack->window()->frameGeometry().intersects(mainPlace)) << stacksNow();
    EXPECT_EQ(view->width(), least);
    picture(QStringLiteral("e2e_stacks_room_placed_left_of_the_main_window"));
}

}  // namespace

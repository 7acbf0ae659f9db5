#pragma once
// What the window tests of chat windows in stacks share: chat windows made, docked and shown under openbox,
// a listener that logs what they report, and checks that one member is the active one (drawn so, named by
// the title, holding the keys) and that the members tile their stack's window.

#include "support/PointerInput.h"
#include "support/QtWait.h"
#include "support/Screenshots.h"
#include "support/ServerPixels.h"
#include "support/X11Properties.h"

#include "ui/toolkit/Caption.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/QtTimerSource.h"
#include "ui/toolkit/ScreenGeometry.h"
#include "ui/toolkit/WindowStack.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"
#include "ui/views/ContactList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorvalen::stacktest {

using testsupport::waitFor;

class ListenerLog : public ChatViewListener {
public:
    void onChatSend(ChatWindowView*, const String&) override {}
    void onChatClose(ChatWindowView* view) override {
        calls.push_back("close " + view->contact()->name.toUtf8());
    }
    void onChatActivated(ChatWindowView* view) override {
        calls.push_back("activated " + view->contact()->name.toUtf8());
    }
    void onContactCommand(RosterElement* contact, int command) override {
        if (onCommand) {
            onCommand(contact, command);
        }
    }
    void onChatTypingStart(ChatWindowView*) override {}
    void onChatTypingStop(ChatWindowView*) override {}
    void onChatLinkClicked(ChatWindowView*, const String&) override {}

    std::vector<std::string> calls;
    /// What a contact command does (the controller opens an occupant's chat); none: nothing.
    std::function<void(RosterElement*, int)> onCommand;
};

/// One member of the stack is its active one: that member alone is drawn active, the stack's window
/// (its task-bar entry) carries its name, and while the stack's window is active and the member open,
/// its input holds the keys.
inline ::testing::AssertionResult oneActiveMember(const WindowStack* stack) {
    std::string drawn;
    for (const QWidget* member : stack->members()) {
        const auto* view = static_cast<const ChatView*>(member);
        if (view->isActive() || view->caption()->active()) {
            drawn += view->contact()->name.toUtf8() + " ";
        }
    }
    const auto* active = static_cast<const ChatView*>(stack->activeWindow());
    const std::string activeName = active != nullptr ? active->contact()->name.toUtf8() : "none";
    const std::string title = stack->window()->windowTitle().toStdString();
    const QWidget* focus = QApplication::focusWidget();
    std::string keys = focus == nullptr ? "nowhere" : focus->objectName().toStdString();
    for (const QWidget* member : stack->members()) {
        if (focus != nullptr && member->isAncestorOf(focus)) {
            keys += " of " + static_cast<const ChatView*>(member)->contact()->name.toUtf8();
        }
    }
    const bool keysRight = !stack->window()->isActiveWindow() || active == nullptr || active->isCollapsed() ||
                           focus == active->inputEdit();
    if (active == nullptr || drawn != activeName + " " || title != activeName || !keysRight) {
        return ::testing::AssertionFailure() << "active member " << activeName << ", drawn active: " << drawn
                                             << "title " << title << ", keys go to " << keys;
    }
    return ::testing::AssertionSuccess();
}

/// The members tile the stack's window: each at the window's width, one under another from its top to its
/// bottom, a collapsed one at its caption's height and an open one at least at its least height.
inline ::testing::AssertionResult tiled(const WindowStack* stack) {
    const QWidget* window = stack->window();
    int y = 0;
    for (const QWidget* member : stack->members()) {
        const auto* view = static_cast<const ChatView*>(member);
        const std::string name = view->contact()->name.toUtf8();
        if (view->geometry() != QRect(0, y, window->width(), view->height())) {
            return ::testing::AssertionFailure() << name << " is not in its place at " << y;
        }
        if (view->isCollapsed() != (view->height() == ChatView::kCollapsedHeight) ||
            view->height() < view->minimumHeight()) {
            return ::testing::AssertionFailure()
                   << name << (view->isCollapsed() ? " collapsed" : " open") << " at " << view->height();
        }
        y += view->height();
    }
    if (y != window->height()) {
        return ::testing::AssertionFailure() << "members " << y << " high in a window " << window->height();
    }
    return ::testing::AssertionSuccess();
}

/// Saves the window as the named screenshot once it is drawn as the check expects (repainted first).
inline bool drawnAs(QWidget* window, const QString& name, const std::function<bool(const QImage&)>& check) {
    return waitFor([&] {
        window->repaint();
        return check(testsupport::saveScreenshot(window, name));
    });
}

/// Presses the left button at the screen point, moves the pointer by `by` in two steps and lets go, also
/// when a step on the way failed (a button left down would hold every later click). Done once the program
/// has let go of the pointer: a window torn off on the way holds it until the release has reached it, and
/// a click made before would go to that window.
inline bool dragBy(QPoint from, QPoint by) {
    if (!testsupport::movePointer(from) || !testsupport::pressButton()) {
        return false;
    }
    const bool dragged = waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }) &&
                         testsupport::movePointer(from + by / 2) && testsupport::movePointer(from + by);
    const bool released =
        testsupport::releaseButton() && waitFor([] {
            return QGuiApplication::mouseButtons() == Qt::NoButton && QWidget::mouseGrabber() == nullptr;
        });
    return dragged && released;
}

/// Whether the X server has every shown stack window where Qt has it. A window manager answers moves and
/// sizes a moment later: until then a click at a chat's place may land on a window still on its way there
/// (one just torn off, say) or on none.
inline bool stacksSettledOnServer() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        return false;
    }
    for (const WindowStack* stack : WindowStack::all()) {
        const QWidget* window = stack->window();
        if (!window->isVisible() || window->isMinimized()) {
            continue;
        }
        if (testsupport::geometryOnServer(x11->connection(), *window) != window->geometry()) {
            return false;
        }
    }
    return true;
}

/// Maximizes the stack's window and waits until it fills the work area with its chats, on the X server as
/// well. The window manager marks a window maximized before it sizes it: a click aimed at a chat in between
/// lands where the chat was in the normal window.
inline ::testing::AssertionResult shownMaximized(WindowStack* stack) {
    QWidget* window = stack->window();
    window->showMaximized();
    const QRect work = window->screen()->availableGeometry();
    if (waitFor([&] {
            return window->isMaximized() && window->geometry() == work && tiled(stack) &&
                   stacksSettledOnServer();
        })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "not maximized to the work area: " << tiled(stack).message();
}

/// A point on the member's caption, left of its buttons, on the screen.
inline QPoint onCaption(const ChatView& view) {
    return screenGeometry(*view.caption()).topLeft() + QPoint(60, 12);
}

/// The middle of one of the caption's buttons on the screen.
inline QPoint onButton(const ChatView& view, const Rect& button) {
    return screenGeometry(*view.caption()).topLeft() +
           QPoint((button.left + button.right) / 2, (button.top + button.bottom) / 2);
}

/// Activates the view and waits until it is its stack's active member holding the keys.
inline ::testing::AssertionResult activated(ChatView& view) {
    view.activate();
    if (waitFor([&] { return view.isActive() && view.inputEdit()->hasFocus(); })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << view.contact()->name.toUtf8() << " is not active";
}

/// Asks the window manager to size the window, as a user dragging its edges would.
inline bool askSize(QWidget* window, QSize size) {
    return testsupport::askWindowSize(*window, size);
}

class ChatViewStackFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void TearDown() override {
        // A case that failed with the button held would leave the pointer held for the cases after it.
        if (QGuiApplication::mouseButtons() != Qt::NoButton) {
            testsupport::releaseButton();
            waitFor([] { return QGuiApplication::mouseButtons() == Qt::NoButton; });
        }
        closeAll();
    }

    /// Closes every window the test made, with the stacks that held them.
    void closeAll() {
        other.reset();
        views.clear();
        for (WindowStack* stack : WindowStack::all()) {
            WindowStack::destroy(stack);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// A chat window, or with room set a room's window (its occupant list makes it wider at least).
    ChatView& make(const char* name, const QRect& rect, bool room = false) {
        RosterElementContainer contact(new RosterElement);
        contact->jid = String(name) + String(room ? "@conference.example.org" : "@example.org");
        contact->name = name;
        contact->network = room ? 1 : 0;
        contact->show = 1;
        ChatViewServices services;
        services.timers = &timers;
        views.push_back(std::make_unique<ChatView>(contact, &log, std::move(services)));
        ChatView& view = *views.back();
        view.setWindowRect(Rect::fromQRect(rect));
        return view;
    }

    /// A room's window with a real occupant list holding bob, placed at the rectangle (not yet shown).
    ChatView& makeRoomWithBob(const QRect& rect) {
        RosterElementContainer room(new RosterElement);
        room->jid = "talk@conference.example.org";
        room->name = "talk";
        room->network = 1;
        ChatViewServices services;
        services.timers = &timers;
        services.makeOccupantList = [this](QWidget* parent) -> QWidget* {
            ContactListServices list;
            list.timers = &timers;
            return new ContactList(parent, nullptr, std::move(list));
        };
        views.push_back(std::make_unique<ChatView>(room, &log, std::move(services)));
        ChatView& view = *views.back();
        view.setWindowRect(Rect::fromQRect(rect));
        bob = RosterElementContainer(new RosterElement(5));
        bob->name = "bob";
        bob->jid = "talk@conference.example.org/bob";
        bob->fullJid = bob->jid;
        bob->network = 11;
        bob->show = 1;
        occupants(view)->addContact(bob.get(), true);
        return view;
    }
    static ContactList* occupants(const ChatView& room) {
        return dynamic_cast<ContactList*>(room.findChild<QWidget*>(QStringLiteral("OccupantList")));
    }

    /// The window alone in a new stack, the current one, shown once its window is mapped.
    WindowStack* shownAlone(ChatView& view) {
        view.startStack();
        view.stackChanged();
        view.showNoActivate();
        WindowStack* stack = WindowStack::find(&view);
        EXPECT_TRUE(waitFor(
            [&] { return stack->window()->isVisible() && stack->window()->windowHandle()->isExposed(); }));
        return stack;
    }

    /// Two windows docked in one stack, shown.
    WindowStack* dockTwo() {
        ChatView& first = make("Alice", QRect(200, 120, 380, 260));
        first.startStack();
        first.stackChanged();
        ChatView& second = make("Carol", QRect(200, 400, 380, 220));
        second.joinCurrentStack();
        second.stackChanged();
        first.showNoActivate();
        second.showNoActivate();
        WindowStack* stack = WindowStack::find(&first);
        EXPECT_TRUE(waitFor(
            [&] { return stack->window()->isVisible() && stack->window()->windowHandle()->isExposed(); }));
        return stack;
    }

    /// Chat windows of the heights given, docked in one new stack at `at` (the current stack) and shown,
    /// the stack's window mapped; each name's window follows the others in `views`. Those `collapsed` names
    /// fold before they join, wanting their height once they open (a stack no higher than the work area can
    /// hold more chats so).
    WindowStack* stackOf(const std::vector<std::pair<const char*, int>>& members, int width = 400,
                         QPoint at = QPoint(200, 60), const std::vector<bool>& collapsed = {}) {
        int y = at.y();
        const std::size_t first = views.size();
        for (const auto& [name, height] : members) {
            ChatView& view = make(name, QRect(at.x(), y, width, height));
            const std::size_t index = views.size() - first - 1;
            if (index < collapsed.size() && collapsed[index]) {
                view.collapse();
            }
            if (views.size() == first + 1) {
                view.startStack();
            } else {
                view.joinCurrentStack();
            }
            view.stackChanged();
            y += view.height();
        }
        for (std::size_t i = first; i < views.size(); ++i) {
            views[i]->showNoActivate();
        }
        WindowStack* stack = WindowStack::find(views[first].get());
        EXPECT_TRUE(waitFor(
            [&] { return stack->window()->isVisible() && stack->window()->windowHandle()->isExposed(); }));
        return stack;
    }

    /// Three chats of 280 pixels, Bob and Carol collapsed above Dave, who is open and holds the keys, until
    /// Escape closes Dave: the stack Bob and Carol are left in.
    WindowStack* twoCollapsedLeftByEscape() {
        WindowStack* stack = stackOf({{"Bob", 280}, {"Carol", 280}, {"Dave", 280}});
        views[0]->collapse();
        views[1]->collapse();
        stack->layout();
        ChatView& dave = *views[2];
        dave.activate();
        EXPECT_TRUE(waitFor([&] { return dave.isActive() && dave.inputEdit()->hasFocus(); }));
        EXPECT_TRUE(testsupport::xdotool({"key", "Escape"}));
        EXPECT_TRUE(waitFor([&] { return !dave.isInStack(); }));
        return stack;
    }

    /// A plain window of another program's kind, made the active window: every stack is inactive then.
    QWidget& activateOther() {
        if (!other) {
            other = std::make_unique<QWidget>();
            other->setGeometry(900, 700, 200, 150);
        }
        other->show();
        other->raise();
        other->activateWindow();
        EXPECT_TRUE(waitFor([&] { return other->isActiveWindow(); }));
        return *other;
    }

    CommonTimerRegistry timers{std::make_unique<QtTimerSource>()};
    ListenerLog log;
    RosterElementContainer bob;  ///< the occupant of makeRoomWithBob's room
    std::vector<std::unique_ptr<ChatView>> views;
    /// See activateOther.
    std::unique_ptr<QWidget> other;
};

}  // namespace quorvalen::stacktest

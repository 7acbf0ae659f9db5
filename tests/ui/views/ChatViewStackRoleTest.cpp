// Which chat of a stack is its active one, under openbox with the real pointer and keys: when the active
// open chat is closed or torn off, the role goes to an open chat, which is drawn active, names the window and
// takes the keys, and is not reported as activated by the user; a collapsed chat's minimize button and the
// restore leave the keys where they were; its close button in an inactive stack closes it, never opens it.
#include "ChatViewStackFixture.h"

#include <QEvent>

#include <algorithm>
#include <string>

namespace quorvalen {
namespace {

using testsupport::waitFor;
using namespace stacktest;

class ChatViewStackRoleTest : public stacktest::ChatViewStackFixture {
protected:
    /// Types the text and waits until it is in the view's input; no other view's input changed.
    ::testing::AssertionResult typesInto(const ChatView& view, const char* text) {
        if (!testsupport::xdotool({"type", text}) ||
            !waitFor([&] { return view.inputEdit()->toPlainText() == QString::fromUtf8(text); })) {
            return ::testing::AssertionFailure() << "not typed into " << view.contact()->name.toUtf8() << ": "
                                                 << oneActiveMember(WindowStack::find(&view)).message();
        }
        for (const auto& other : views) {
            if (other.get() != &view && !other->inputEdit()->toPlainText().isEmpty()) {
                return ::testing::AssertionFailure() << "also typed into " << other->contact()->name.toUtf8();
            }
        }
        return ::testing::AssertionSuccess();
    }

    /// How often the listener was told the named chat was activated.
    int activations(const std::string& name) const {
        return static_cast<int>(std::count(log.calls.begin(), log.calls.end(), "activated " + name));
    }
};

// Bob open at the top, Carol collapsed (or open) below him, Dave open at the bottom, active and holding the
// keys: Dave closed by Escape or by his close button, or torn off by his title. The nearest open chat takes
// the role (Bob past a collapsed Carol), is drawn active, names the window and gets what is typed next; the
// user picked neither it nor the other one, so the controller is told of neither as activated (which would
// clear its unread mark, its toasts and its flashing).
TEST_F(ChatViewStackRoleTest, TheActiveOpenChatClosedOrTornOffHandsItsRoleToTheNearestOpenChat) {
    enum class Way { Escape, CloseButton, TearOff };
    struct Case {
        const char* name;
        Way way;
        bool carolOpen;
        std::size_t next;  ///< the view taking the role: 0 Bob, 1 Carol
    };
    const Case cases[] = {
        {"escape", Way::Escape, false, 0},
        {"close_button", Way::CloseButton, false, 0},
        {"tear_off", Way::TearOff, false, 0},
        {"tear_off_below_an_open_chat", Way::TearOff, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowStack* stack = stackOf({{"Bob", 250}, {"Carol", 250}, {"Dave", 250}});
        ChatView& carol = *views[1];
        ChatView& dave = *views[2];
        ChatView& next = *views[c.next];
        if (!c.carolOpen) {
            carol.collapse();
            stack->layout();
        }
        ASSERT_TRUE(activated(dave));
        log.calls.clear();

        switch (c.way) {
        case Way::Escape: ASSERT_TRUE(testsupport::xdotool({"key", "Escape"})); break;
        case Way::CloseButton:
            ASSERT_TRUE(testsupport::clickAt(onButton(dave, dave.caption()->closeRect())));
            break;
        case Way::TearOff: ASSERT_TRUE(dragBy(onCaption(dave), QPoint(300, 120))); break;
        }
        ASSERT_TRUE(waitFor([&] { return WindowStack::find(&dave) != stack; }));
        EXPECT_EQ(stack->activeWindow(), &next);
        for (const char* other : {"Bob", "Carol"}) {
            EXPECT_EQ(activations(other), 0) << "reported as activated by the user: " << testing::PrintToString(log.calls);
        }
        if (c.way == Way::TearOff) {
            // Back to the old stack, as a user does through the task bar.
            ASSERT_TRUE(waitFor([&] { return WindowStack::find(&dave)->window()->isActiveWindow(); }));
            ASSERT_TRUE(testsupport::xdotool({"windowactivate", std::to_string(stack->window()->winId())}));
        }
        EXPECT_TRUE(waitFor([&] { return oneActiveMember(stack) && next.inputEdit()->hasFocus(); }))
            << oneActiveMember(stack).message();
        EXPECT_TRUE(typesInto(next, "hi"));
        EXPECT_TRUE(drawnAs(stack->window(), QStringLiteral("chat_view_stack_role_after_") + c.name,
                            [&](const QImage& shot) { return shot.height() == stack->window()->height(); }));
        closeAll();
    }
}

// Bob, Carol and Dave open, Bob the chat the user types in: Dave, whom the user is not typing in, closed by
// his close button or torn off by his title (whose press makes him the active chat for a moment), in a normal
// and in a maximized stack. Torn off, Dave takes the keys in his new window; the stack left behind keeps Bob
// as its active chat, drawn so and named by its window, and once the user turns back to it (by the task bar)
// what is typed goes to Bob, not to Carol, whom the stack's rule would have picked.
TEST_F(ChatViewStackRoleTest, AChatTheUserIsNotTypingInClosedOrTornOffLeavesTheKeysWhereTheyWere) {
    enum class Way { CloseButton, TearOff };
    struct Case {
        const char* name;
        Way way;
        bool maximized;
    };
    const Case cases[] = {
        {"close_button", Way::CloseButton, false},
        {"tear_off", Way::TearOff, false},
        {"close_button_maximized", Way::CloseButton, true},
        {"tear_off_maximized", Way::TearOff, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowStack* stack = stackOf({{"Bob", 220}, {"Carol", 220}, {"Dave", 220}});
        ChatView& bob = *views[0];
        ChatView& dave = *views[2];
        QWidget* window = stack->window();
        if (c.maximized) {
            ASSERT_TRUE(shownMaximized(stack));
        }
        ASSERT_TRUE(activated(bob));
        ASSERT_TRUE(waitFor(stacksSettledOnServer));
        log.calls.clear();

        if (c.way == Way::CloseButton) {
            ASSERT_TRUE(testsupport::clickAt(onButton(dave, dave.caption()->closeRect())));
            ASSERT_TRUE(waitFor([&] { return !dave.isInStack() && !dave.isVisible(); }));
        } else {
            ASSERT_TRUE(dragBy(onCaption(dave), QPoint(300, 100)));
            ASSERT_TRUE(waitFor([&] { return WindowStack::find(&dave) != stack; }));
            WindowStack* torn = WindowStack::find(&dave);
            ASSERT_TRUE(waitFor([&] { return torn->window()->isActiveWindow() && dave.inputEdit()->hasFocus(); }));
            EXPECT_TRUE(typesInto(dave, "torn"));
            dave.inputEdit()->clear();
            ASSERT_TRUE(testsupport::xdotool({"windowactivate", std::to_string(window->winId())}));
        }
        EXPECT_EQ(stack->activeWindow(), &bob);
        EXPECT_TRUE(waitFor([&] { return window->isActiveWindow() && oneActiveMember(stack) && bob.inputEdit()->hasFocus(); }))
            << oneActiveMember(stack).message();
        EXPECT_TRUE(typesInto(bob, "hi"));
        EXPECT_EQ(views[1]->inputEdit()->toPlainText(), QString());
        EXPECT_EQ(activations("Carol"), 0) << testing::PrintToString(log.calls);
        EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_keys_stay_after_") + c.name,
                            [&](const QImage& shot) { return shot.height() == window->height(); }));
        closeAll();
    }
}

// Bob open and holding the keys, Carol collapsed below him: Carol's minimize button minimizes the stack, and
// restored, the stack gives the keys back to Bob, still its active chat.
TEST_F(ChatViewStackRoleTest, ACollapsedChatsMinimizeButtonAndTheRestoreLeaveTheKeysWhereTheyWere) {
    WindowStack* stack = stackOf({{"Bob", 250}, {"Carol", 250}});
    ChatView& bob = *views[0];
    ChatView& carol = *views[1];
    carol.collapse();
    stack->layout();
    ASSERT_TRUE(activated(bob));
    QWidget* window = stack->window();

    ASSERT_TRUE(testsupport::clickAt(onButton(carol, carol.caption()->minimizeRect())));
    ASSERT_TRUE(waitFor([&] { return window->isMinimized() && !window->isActiveWindow(); }));
    ASSERT_TRUE(testsupport::xdotool({"windowactivate", std::to_string(window->winId())}));
    ASSERT_TRUE(waitFor([&] { return !window->isMinimized() && window->isActiveWindow(); }));

    EXPECT_EQ(stack->activeWindow(), &bob);
    EXPECT_TRUE(carol.isCollapsed());
    EXPECT_TRUE(waitFor([&] { return oneActiveMember(stack) && bob.inputEdit()->hasFocus(); }))
        << oneActiveMember(stack).message();
    EXPECT_TRUE(typesInto(bob, "hi"));
    EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_role_restored_after_collapsed_minimize"),
                        [&](const QImage& shot) { return shot.height() == 250 + ChatView::kCollapsedHeight; }));
}

// A maximized stack of four chats, Carol the one open and active between collapsed ones: Escape closes her.
// The nearest collapsed chat below takes the role, and it is the one that opens to fill the window, drawn
// active and holding the keys.
TEST_F(ChatViewStackRoleTest, TheOpenChatClosedInAMaximizedStackHandsItsRoleToTheChatThatOpens) {
    WindowStack* stack = stackOf({{"Bob", 250}, {"Carol", 250}, {"Dave", 250}, {"Erin", 250}});
    ChatView& carol = *views[1];
    ChatView& dave = *views[2];
    for (const std::size_t i : {0, 2, 3}) {
        views[i]->collapse();
    }
    stack->layout();
    ASSERT_TRUE(activated(carol));
    QWidget* window = stack->window();
    window->showMaximized();
    ASSERT_TRUE(waitFor([&] { return window->isMaximized() && tiled(stack) && carol.height() > 250; }))
        << tiled(stack).message();

    ASSERT_TRUE(testsupport::xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitFor([&] { return !carol.isInStack(); }));
    EXPECT_EQ(stack->activeWindow(), &dave);
    EXPECT_FALSE(dave.isCollapsed());
    for (const std::size_t i : {0, 3}) {
        EXPECT_TRUE(views[i]->isCollapsed()) << views[i]->contact()->name.toUtf8();
    }
    EXPECT_TRUE(waitFor([&] { return window->isMaximized() && tiled(stack) && oneActiveMember(stack); }))
        << tiled(stack).message() << " " << oneActiveMember(stack).message();
    EXPECT_TRUE(typesInto(dave, "hi"));
    EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_role_maximized_open_chat_closed"),
                        [&](const QImage& shot) { return shot.size() == window->size(); }));
}

/// The greatest height a widget was given since the filter was installed.
class TallestSeen : public QObject {
public:
    int height = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            height = std::max(height, static_cast<QWidget*>(watched)->height());
        }
        return QObject::eventFilter(watched, event);
    }
};

// A stack behind another window: the close button of its collapsed Carol closes her, without opening her on
// the way, and Bob stays the active chat, holding the keys once the click has brought the stack forward.
TEST_F(ChatViewStackRoleTest, TheCloseButtonOfACollapsedChatInAnInactiveStackClosesIt) {
    WindowStack* stack = stackOf({{"Bob", 250}, {"Carol", 250}});
    ChatView& bob = *views[0];
    ChatView& carol = *views[1];
    carol.collapse();
    stack->layout();
    ASSERT_TRUE(activated(bob));
    activateOther();
    ASSERT_TRUE(waitFor([&] { return !bob.isActive(); }));
    TallestSeen tallest;
    carol.installEventFilter(&tallest);
    log.calls.clear();

    ASSERT_TRUE(testsupport::clickAt(onButton(carol, carol.caption()->closeRect())));
    ASSERT_TRUE(waitFor([&] { return !carol.isInStack(); })) << "height " << carol.height();
    EXPECT_LE(tallest.height, ChatView::kCollapsedHeight) << "opened on the way";
    EXPECT_FALSE(carol.isVisible());
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "close Carol"), 1);
    EXPECT_EQ(stack->members(), (Vector<QWidget*>{&bob}));
    EXPECT_TRUE(waitFor([&] { return oneActiveMember(stack) && bob.inputEdit()->hasFocus(); }))
        << oneActiveMember(stack).message();
    EXPECT_TRUE(drawnAs(stack->window(), QStringLiteral("chat_view_stack_role_collapsed_closed_in_inactive_stack"),
                        [&](const QImage& shot) { return shot.height() == 250; }));
}

}  // namespace
}  // namespace quorvalen

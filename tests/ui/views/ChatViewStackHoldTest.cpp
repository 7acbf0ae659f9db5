// A chat torn off its stack holds the pointer while the press that tore it lasts, under openbox with the real
// pointer and keys: however that press ends without its release reaching the chat's title (Escape closes the
// chat, the window manager minimizes the torn window), the program lets go of the pointer, and the next clicks
// reach the chats they are aimed at; another window taking the focus meanwhile ends nothing, and the release
// still ends the drag on the chat's title.
#include "ChatViewStackFixture.h"

#include "support/MouseEventsSeen.h"

#include "platform/WindowManagerState.h"
#include "ui/toolkit/StackWindow.h"

namespace quorvalen {
namespace {

using testsupport::waitFor;
using namespace stacktest;

class ChatViewStackHoldTest : public stacktest::ChatViewStackFixture {};

TEST_F(ChatViewStackHoldTest, APressThatEndsAwayFromTheTornChatLeavesNoHoldOnThePointer) {
    enum class End { EscapeClosesIt, AnotherWindowTakesTheFocus, WindowManagerMinimizesIt };
    struct Case {
        const char* name;
        End end;
    };
    const Case cases[] = {
        {"escape_closes_it", End::EscapeClosesIt},
        {"another_window_takes_the_focus", End::AnotherWindowTakesTheFocus},
        {"the_window_manager_minimizes_it", End::WindowManagerMinimizesIt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowStack* stack = stackOf({{"Bob", 250}, {"Carol", 250}});
        ChatView& bob = *views[0];
        ChatView& carol = *views[1];
        ASSERT_TRUE(activated(carol));
        ASSERT_TRUE(waitFor(stacksSettledOnServer));

        // Carol's title pressed and dragged off: she tears off and takes the keys, the button still held.
        const QPoint from = onCaption(carol);
        ASSERT_TRUE(testsupport::movePointer(from));
        ASSERT_TRUE(testsupport::pressButton());
        ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }));
        ASSERT_TRUE(testsupport::movePointer(from + QPoint(150, 60)));
        ASSERT_TRUE(testsupport::movePointer(from + QPoint(300, 120)));
        ASSERT_TRUE(waitFor([&] { return WindowStack::find(&carol) != stack; }));
        WindowStack* torn = WindowStack::find(&carol);
        ASSERT_TRUE(waitFor([&] { return torn->window()->isActiveWindow() && carol.inputEdit()->hasFocus(); }));

        switch (c.end) {
        case End::EscapeClosesIt:
            ASSERT_TRUE(testsupport::xdotool({"key", "Escape"}));
            ASSERT_TRUE(waitFor([&] { return !carol.isInStack() && !carol.isVisible(); }));
            break;
        case End::AnotherWindowTakesTheFocus:
            activateOther();
            break;
        case End::WindowManagerMinimizesIt:
            ASSERT_TRUE(testsupport::xdotool({"windowminimize", std::to_string(torn->window()->winId())}));
            ASSERT_TRUE(waitFor([&] { return torn->window()->isMinimized(); }));
            break;
        }
        testsupport::ReleasesSeen carolsReleases;
        carol.caption()->installEventFilter(&carolsReleases);
        ASSERT_TRUE(testsupport::releaseButton());
        EXPECT_TRUE(waitFor([] {
            return QWidget::mouseGrabber() == nullptr && QGuiApplication::mouseButtons() == Qt::NoButton;
        })) << "held by " << (QWidget::mouseGrabber() != nullptr ? QWidget::mouseGrabber()->objectName().toStdString() : "none")
            << ", buttons " << QGuiApplication::mouseButtons();

        carol.caption()->removeEventFilter(&carolsReleases);
        if (c.end == End::AnotherWindowTakesTheFocus) {
            // The pointer stayed held for her title until the release: it ended her drag there.
            EXPECT_GE(carolsReleases.count, 1);
            EXPECT_EQ(carol.caption()->pressPoint(), QPoint(-1, -1)) << "her title still takes the press for going on";
        }

        // Bob's title takes the clicks aimed at it: from behind another window, the first activates his
        // stack's window and the second folds him.
        activateOther();
        testsupport::ReleasesSeen releases;
        bob.caption()->installEventFilter(&releases);
        ASSERT_TRUE(testsupport::clickAt(onCaption(bob)));
        EXPECT_TRUE(waitFor([&] { return releases.count == 1 && stack->window()->isActiveWindow(); }))
            << releases.count << " releases on Bob's title";
        ASSERT_TRUE(testsupport::clickAt(onCaption(bob)));
        EXPECT_TRUE(waitFor([&] { return releases.count == 2 && bob.isCollapsed(); }))
            << releases.count << " releases on Bob's title";
        bob.caption()->removeEventFilter(&releases);
        if (c.end == End::WindowManagerMinimizesIt) {
            // No stray move of the pointer carried the torn window on, which would have restored it.
            EXPECT_TRUE(torn->window()->isMinimized());
        }
        EXPECT_TRUE(drawnAs(stack->window(), QStringLiteral("chat_view_stack_hold_ends_") + c.name,
                            [&](const QImage& shot) { return shot.height() == ChatView::kCollapsedHeight; }));
        closeAll();
    }
}

// Carol torn off Bob's stack and closed by Escape with the button still held, then shown again alone and made
// the active chat: the press that tore her off ended without a release of her title, and left nothing behind,
// so one click on her title folds her.
TEST_F(ChatViewStackHoldTest, AChatClosedWhileTornOffFoldsAtOneClickOnceShownAgain) {
    WindowStack* stack = stackOf({{"Bob", 250}, {"Carol", 250}});
    ChatView& carol = *views[1];
    ASSERT_TRUE(activated(carol));
    ASSERT_TRUE(waitFor(stacksSettledOnServer));
    const QPoint from = onCaption(carol);
    ASSERT_TRUE(testsupport::movePointer(from));
    ASSERT_TRUE(testsupport::pressButton());
    ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }));
    ASSERT_TRUE(testsupport::movePointer(from + QPoint(150, 60)));
    ASSERT_TRUE(testsupport::movePointer(from + QPoint(300, 120)));
    ASSERT_TRUE(waitFor([&] { return WindowStack::find(&carol) != stack; }));
    ASSERT_TRUE(testsupport::xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitFor([&] { return !carol.isInStack(); }));
    ASSERT_TRUE(testsupport::releaseButton());
    ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::NoButton; }));

    // As the controller opens a chat again in a stack of its own.
    WindowStack* again = shownAlone(carol);
    ASSERT_TRUE(activated(carol));
    ASSERT_TRUE(waitFor(stacksSettledOnServer));
    ASSERT_TRUE(testsupport::clickAt(onCaption(carol)));
    EXPECT_TRUE(waitFor([&] { return carol.isCollapsed(); })) << "the click was taken for the end of a drag";
    EXPECT_TRUE(drawnAs(again->window(), QStringLiteral("chat_view_stack_closed_while_torn_off_folds_again"),
                        [&](const QImage& shot) { return shot.height() == ChatView::kCollapsedHeight; }));
}

// Keys typed the moment a drag's release has come, and a click made at once after them, as a quick user
// makes them: after a tear-off (Carol off Alice's stack) the keys reach Carol's input, which took them, and
// after a dock (Bob's lone stack under Alice's) Bob's; nothing typed is lost. The click on Alice's title goes
// to Alice's title, not to the window just dragged.
TEST_F(ChatViewStackHoldTest, KeysAndAClickRightAfterATearOffOrADockReachWhereTheyAreAimed) {
    enum class Drag { TearOff, Dock };
    struct Case {
        const char* name;
        Drag drag;
    };
    const Case cases[] = {{"tear_off", Drag::TearOff}, {"dock", Drag::Dock}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatView* typed = nullptr;
        ChatView* clicked = nullptr;
        QPoint from;
        QPoint to;
        if (c.drag == Drag::TearOff) {
            stackOf({{"Alice", 250}, {"Carol", 250}});
            typed = views[1].get();
            clicked = views[0].get();
            from = onCaption(*typed);
            to = from + QPoint(450, 80);
        } else {
            ChatView& alice = make("Alice", QRect(200, 60, 400, 250));
            WindowStack* target = shownAlone(alice);
            ChatView& bob = make("Bob", QRect(700, 500, 400, 250));
            shownAlone(bob);
            typed = &bob;
            clicked = &alice;
            from = onCaption(bob);
            to = from + QPoint(target->left() + 20, target->bottom() + 10) - QPoint(700, 500);
        }
        ASSERT_TRUE(activated(*typed));
        ASSERT_TRUE(waitFor(stacksSettledOnServer));

        ASSERT_TRUE(testsupport::movePointer(from));
        ASSERT_TRUE(testsupport::pressButton());
        ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }));
        ASSERT_TRUE(testsupport::movePointer(from + (to - from) / 2));
        ASSERT_TRUE(testsupport::movePointer(to));
        ASSERT_TRUE(waitFor([&] { return typed->caption()->pressPoint().x() >= 0; }));
        testsupport::ReleasesSeen releases;
        clicked->caption()->installEventFilter(&releases);
        // Release, keys and a click on Alice's title at once: the X server has them all before the program
        // (whose thread this is) has handled the release.
        const QPoint aim = testsupport::toServerPixels(onCaption(*clicked));
        ASSERT_TRUE(testsupport::xdotool({"mouseup", "1", "type", "--delay", "0", "hello"}));
        ASSERT_TRUE(testsupport::xdotool(
            {"mousemove", "--sync", std::to_string(aim.x()), std::to_string(aim.y()), "click", "1"}));
        testsupport::notePressMadeDirectly();
        EXPECT_TRUE(waitFor([&] { return typed->inputEdit()->toPlainText() == QStringLiteral("hello"); }))
            << "typed: \"" << typed->inputEdit()->toPlainText().toStdString() << "\"";
        for (const auto& view : views) {
            if (view.get() != typed) {
                EXPECT_EQ(view->inputEdit()->toPlainText(), QString()) << view->contact()->name.toUtf8();
            }
        }
        EXPECT_TRUE(waitFor([&] { return releases.count == 1 && QWidget::mouseGrabber() == nullptr; }))
            << "the click went elsewhere";
        clicked->caption()->removeEventFilter(&releases);
        EXPECT_TRUE(drawnAs(WindowStack::find(typed)->window(), QStringLiteral("chat_view_stack_typed_at_once_after_") + c.name,
                            [&](const QImage& shot) { return !shot.isNull(); }));
        closeAll();
    }
}

// A window manager that does not grant the activations the program asks for (focus-stealing prevention):
// it never answers, or it refuses and marks the window as demanding attention. Carol torn off Alice's stack by
// her title: the keys typed at once, which the window system still sends to Alice's window, reach Carol until
// the user turns to another window (Bob's stack, by the task bar), whose chat then gets what is typed; after a
// refusal they stay with Alice, in the window the user is in. A chat the program activates of its own accord
// (Dave's, as a line arrives for him) starts no forwarding: what the user types in Alice's chat stays there.
TEST_F(ChatViewStackHoldTest, KeysGoToACarriedChatOnlyUntilTheWindowSystemAnswersOrTheUserTurnsElsewhere) {
    enum class Answer { Never, Refused, NeverForTheProgramsOwn };
    struct Case {
        const char* name;
        Answer answer;
    };
    const Case cases[] = {
        {"never_answers", Answer::Never},
        {"refuses", Answer::Refused},
        {"never_answers_the_programs_own", Answer::NeverForTheProgramsOwn},
    };
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowStack* stack = stackOf({{"Alice", 250}, {"Carol", 250}});
        ChatView& alice = *views[0];
        ChatView& carol = *views[1];
        ChatView& bob = make("Bob", QRect(700, 100, 400, 250));
        WindowStack* bobs = shownAlone(bob);
        ChatView& dave = make("Dave", QRect(700, 450, 400, 250));
        shownAlone(dave);
        ASSERT_TRUE(activated(alice));
        ASSERT_TRUE(waitFor(stacksSettledOnServer));
        StackWindow::setActivationRequest([&](QWidget& window) {
            if (c.answer == Answer::Refused) {
                testsupport::requestDemandsAttention(x11->connection(), static_cast<xcb_window_t>(window.winId()));
            }
        });

        ChatView* expected = &alice;
        if (c.answer == Answer::NeverForTheProgramsOwn) {
            dave.activate();
        } else {
            ASSERT_TRUE(dragBy(onCaption(carol), QPoint(450, 150)));
            ASSERT_NE(WindowStack::find(&carol), stack);
            if (c.answer == Answer::Refused) {
                ASSERT_TRUE(waitFor([&] { return demandsAttention(*WindowStack::find(&carol)->window()); }));
            } else {
                expected = &carol;
            }
        }
        ASSERT_TRUE(stack->window()->isActiveWindow());
        ASSERT_TRUE(testsupport::xdotool({"type", "--delay", "0", "ab"}));
        EXPECT_TRUE(waitFor([&] { return expected->inputEdit()->toPlainText() == QStringLiteral("ab"); }))
            << "typed in Alice's window: \"" << expected->inputEdit()->toPlainText().toStdString() << "\"";

        // The user turns to Bob's stack by the task bar, as any window manager lets the user do.
        ASSERT_TRUE(testsupport::xdotool({"windowactivate", "--sync", std::to_string(bobs->window()->winId())}));
        ASSERT_TRUE(waitFor([&] { return bobs->window()->isActiveWindow() && bob.inputEdit()->hasFocus(); }));
        ASSERT_TRUE(testsupport::xdotool({"type", "--delay", "0", "cd"}));
        EXPECT_TRUE(waitFor([&] { return bob.inputEdit()->toPlainText() == QStringLiteral("cd"); }))
            << "typed in Bob's window: \"" << bob.inputEdit()->toPlainText().toStdString() << "\"";
        for (const ChatView* view : {&alice, &carol, &dave}) {
            if (view != expected) {
                EXPECT_EQ(view->inputEdit()->toPlainText(), QString()) << view->contact()->name.toUtf8();
            }
        }
        EXPECT_EQ(expected->inputEdit()->toPlainText(), QStringLiteral("ab"));
        StackWindow::setActivationRequest(nullptr);
        EXPECT_TRUE(drawnAs(bobs->window(), QStringLiteral("chat_view_stack_keys_after_activation_") + c.name,
                            [&](const QImage& shot) { return !shot.isNull(); }));
        closeAll();
    }
}

}  // namespace
}  // namespace quorvalen

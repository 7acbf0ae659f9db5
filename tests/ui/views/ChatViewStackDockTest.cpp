// A stack dragged by its top chat's title under openbox, with the real pointer: where its top reaches another
// stack's bottom it docks there, also when its own window lay over that stack on the way, as a stack dragged
// down over another does, and when the window system had not moved it yet as the button came up.
#include "ChatViewStackFixture.h"

#include "platform/WindowManagerState.h"
#include "ui/toolkit/StackWindow.h"

#include <QPointer>

namespace quorvalen {
namespace {

using testsupport::waitFor;
using namespace stacktest;

class ChatViewStackDockTest : public stacktest::ChatViewStackFixture {};

TEST_F(ChatViewStackDockTest, AStackDraggedOverAnotherDocksWhereItsTopReachesTheOthersBottom) {
    struct Case {
        const char* name;
        /// Where the dragged top is let go, from the other stack's bottom.
        int belowBottom;
        /// The move and the release sent at once: the program may handle both before the window manager has
        /// moved the window, which the server then still has over the other stack (as on a loaded machine).
        bool atOnce;
    };
    const Case cases[] = {
        {"top_over_the_bottom", -5, false},
        {"top_under_the_bottom_moved_and_released_at_once", 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatView& alice = make("Alice", QRect(200, 300, 400, 250));
        WindowStack* target = shownAlone(alice);
        // Bob's stack lies over the upper part of Alice's, and stays over it all the way down.
        ChatView& bob = make("Bob", QRect(250, 150, 400, 250));
        shownAlone(bob);
        ASSERT_TRUE(activated(bob));
        ASSERT_TRUE(waitFor(stacksSettledOnServer));

        const QPoint from = onCaption(bob);
        const QPoint to =
            from + QPoint(target->left() + 20, target->bottom() + c.belowBottom) - QPoint(250, 150);
        if (c.atOnce) {
            ASSERT_TRUE(testsupport::movePointer(from));
            ASSERT_TRUE(testsupport::pressButton());
            ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }));
            const QPoint aim = testsupport::toServerPixels(to);
            ASSERT_TRUE(testsupport::xdotool(
                {"mousemove", std::to_string(aim.x()), std::to_string(aim.y()), "mouseup", "1"}));
            ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::NoButton; }));
        } else {
            ASSERT_TRUE(dragBy(from, to - from));
        }

        EXPECT_TRUE(waitFor([&] { return WindowStack::find(&bob) == target; }))
            << "Bob's stack let go at " << WindowStack::find(&bob)->left() << ","
            << WindowStack::find(&bob)->top() << ", Alice's bottom at " << target->bottom();
        EXPECT_EQ(target->members(), (Vector<QWidget*>{&alice, &bob}));
        EXPECT_TRUE(waitFor([&] { return tiled(target) && bob.isActive(); })) << tiled(target).message();
        EXPECT_TRUE(drawnAs(target->window(),
                            QStringLiteral("chat_view_stack_docked_when_dragged_over_") + c.name,
                            [&](const QImage& shot) { return shot.height() == 500; }));
        closeAll();
    }
}

// A window manager that does not grant the activation the program asks for as Bob's stack docks under
// Alice's: it never answers, or refuses and marks the window as demanding attention. The keys typed at once,
// which the window system still sends to the docked stack's window, empty now, reach Bob, the chat the user
// carried; that window, kept on the screen behind Alice's for them, leaves it all the same once no answer is
// to be expected, with nothing typed or clicked since.
TEST_F(ChatViewStackDockTest, KeysTypedAtOnceAfterADockTheWindowSystemDoesNotGrantReachTheCarriedChat) {
    struct Case {
        const char* name;
        bool refused;
    };
    const Case cases[] = {{"never_answers", false}, {"refuses", true}};
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatView& alice = make("Alice", QRect(200, 100, 400, 250));
        WindowStack* target = shownAlone(alice);
        ChatView& bob = make("Bob", QRect(700, 100, 400, 250));
        const QPointer<QWidget> docked = shownAlone(bob)->window();
        const auto dockedId = static_cast<xcb_window_t>(docked->winId());
        ASSERT_TRUE(activated(bob));
        ASSERT_TRUE(waitFor(stacksSettledOnServer));
        StackWindow::setActivationRequest([&](QWidget& window) {
            if (c.refused) {
                testsupport::requestDemandsAttention(x11->connection(), static_cast<xcb_window_t>(window.winId()));
            }
        });

        const QPoint from = onCaption(bob);
        ASSERT_TRUE(dragBy(from, QPoint(target->left() + 20, target->bottom() - 5) - QPoint(700, 100)));
        ASSERT_TRUE(waitFor([&] { return WindowStack::find(&bob) == target; }));
        if (c.refused) {
            ASSERT_TRUE(waitFor([&] { return demandsAttention(*target->window()); }));
        }
        ASSERT_TRUE(testsupport::xdotool({"type", "--delay", "0", "ab"}));
        EXPECT_TRUE(waitFor([&] { return bob.inputEdit()->toPlainText() == QStringLiteral("ab"); }))
            << "typed: \"" << bob.inputEdit()->toPlainText().toStdString() << "\"";
        EXPECT_EQ(alice.inputEdit()->toPlainText(), QString());
        EXPECT_TRUE(waitFor([&] {
            return (docked.isNull() || docked->isHidden()) && !testsupport::isViewable(x11->connection(), dockedId);
        })) << "the docked stack's window stayed";
        StackWindow::setActivationRequest(nullptr);
        EXPECT_TRUE(drawnAs(target->window(), QStringLiteral("chat_view_stack_docked_without_an_answer_") + c.name,
                            [&](const QImage& shot) { return shot.height() == 500; }));
        closeAll();
    }
}

}  // namespace
}  // namespace quorvalen

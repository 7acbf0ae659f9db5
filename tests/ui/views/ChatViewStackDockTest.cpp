// A stack dragged by its top chat's title under openbox, with the real pointer: where its top reaches another
// stack's bottom it docks there, also when its own window lay over that stack on the way, as a stack dragged
// down over another does, and when the window system had not moved it yet as the button came up.
#include "ChatViewStackFixture.h"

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

}  // namespace
}  // namespace quorvalen

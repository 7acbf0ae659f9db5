// Where a stack of chats goes when a chat in it opens, under openbox with the real pointer: a stack of
// collapsed titles dragged low on the screen moves up for the chat clicked open, and a maximized stack stays
// maximized through a title click, a new chat and a close, and goes back to its own size, on the work area,
// once restored.
#include "ChatViewStackFixture.h"
#include "WorkAreaWatch.h"
#include "support/X11Properties.h"

namespace quorvalen {
namespace {

using testsupport::waitFor;
using namespace stacktest;

class ChatViewStackFitTest : public stacktest::ChatViewStackFixture {
protected:
    static QRect workArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    static std::string place(const QWidget* window) {
        const QRect g = window->geometry();
        return std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
               std::to_string(g.height()) + (window->isMaximized() ? " maximized" : "");
    }
};

// Chats collapsed to their titles, the stack dragged by its top title down to the work area's bottom: a
// click on a title opens that chat, and the stack moves up so that all of it stays on the work area; the
// other chats stay collapsed.
TEST_F(ChatViewStackFitTest, AChatOpenedLowOnTheScreenStaysOnTheWorkArea) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> members;
        std::size_t clicked;
    };
    const Case cases[] = {
        {"lone_chat", {{"Bob", 280}}, 0},
        {"middle_of_three", {{"Bob", 280}, {"Carol", 280}, {"Dave", 280}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowStack* stack = stackOf(c.members);
        ASSERT_TRUE(activated(*views.back()));
        for (const auto& view : views) {
            view->collapse();
        }
        stack->layout();
        QWidget* window = stack->window();
        const QRect work = workArea();
        const int workBottom = work.y() + work.height();
        const int dy = workBottom - 5 - stack->bottom();
        ASSERT_TRUE(dragBy(onCaption(*views.front()), QPoint(0, dy)));
        ASSERT_TRUE(waitFor([&] { return stack->bottom() == workBottom - 5; })) << place(window);

        ChatView& clicked = *views[c.clicked];
        const stacktest::WorkAreaWatch watch(window);
        ASSERT_TRUE(testsupport::clickAt(onCaption(clicked)));
        EXPECT_TRUE(waitFor([&] {
            return !clicked.isCollapsed() && tiled(stack) && work.contains(window->geometry()) &&
                   window->geometry() == window->windowHandle()->geometry();
        })) << place(window)
            << " " << tiled(stack).message();
        EXPECT_EQ(watch.left(), "") << "the window manager put it back";
        for (const auto& view : views) {
            EXPECT_EQ(view->isCollapsed(), view.get() != &clicked) << view->contact()->name.toUtf8();
        }
        EXPECT_EQ(clicked.height(), 280);
        EXPECT_TRUE(waitFor([&] { return oneActiveMember(stack); })) << oneActiveMember(stack).message();
        const int height = 280 + ChatView::kCollapsedHeight * static_cast<int>(views.size() - 1);
        EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_opened_low_") + c.name,
                            [&](const QImage& shot) { return shot.height() == height; }));
        closeAll();
    }
}

// Bob and Carol open, their stack 60 pixels below the work area's top and 100 pixels less high than the work
// area: a room of 180 pixels joins it active, as the controller opens it (the stack fitted at once). Bob folds
// to make room, and the stack stays where it was, as it fits there; no place it is given on the way leaves
// the work area.
TEST_F(ChatViewStackFitTest, AChatJoiningAStackMovesItOnlyAsFarAsItsFinalHeightNeeds) {
    const QRect work = workArea();
    const int top = work.y() + 60;
    const int each = (work.height() - 100) / 2;
    WindowStack* stack = stackOf({{"Bob", each}, {"Carol", each}}, 400, QPoint(300, top));
    ASSERT_TRUE(activated(*views[1]));
    QWidget* window = stack->window();
    ASSERT_TRUE(waitFor([&] { return window->geometry() == QRect(300, top, 400, 2 * each) && tiled(stack); }))
        << place(window);
    const stacktest::WorkAreaWatch watch(window);

    ChatView& room = make("talk", QRect(300, top + 2 * each, 400, 180), true);
    room.joinCurrentStack();
    room.stackChanged();
    room.activate();
    room.showNoActivate();
    room.fitStack();
    const int height = ChatView::kCollapsedHeight + each + 180;
    EXPECT_TRUE(waitFor([&] {
        return window->geometry() == QRect(300, top, room.width(), height) && tiled(stack) &&
               window->geometry() == window->windowHandle()->geometry();
    })) << place(window)
        << " " << tiled(stack).message();
    EXPECT_TRUE(views[0]->isCollapsed());
    EXPECT_FALSE(views[1]->isCollapsed());
    EXPECT_EQ(watch.left(), "");
    EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_joined_in_place"),
                        [&](const QImage& shot) { return shot.height() == height; }));
}

/// Every top a window was moved to while watched.
class TopsSeen : public QObject {
public:
    std::vector<int> tops;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move) {
            tops.push_back(static_cast<QWidget*>(watched)->y());
        }
        return QObject::eventFilter(watched, event);
    }
};

// A lone chat 30 pixels above the work area's bottom: its grip dragged down and to the right by steps, well
// past the work area's bottom, takes the window's bottom to the work area's bottom and no further, and the
// window's top stays where it is all the while (it never jumps up and back); the width follows the pointer.
TEST_F(ChatViewStackFitTest, AGripDraggedPastTheWorkAreasBottomStopsThere) {
    const QRect work = workArea();
    const int bottom = work.y() + work.height();
    WindowStack* stack = stackOf({{"Bob", 280}}, 400, QPoint(300, bottom - 30 - 280));
    ChatView& bob = *views[0];
    ASSERT_TRUE(activated(bob));
    QWidget* window = stack->window();
    ASSERT_TRUE(waitFor(stacksSettledOnServer));
    const int top = window->y();
    TopsSeen seen;
    window->installEventFilter(&seen);

    const Rect grip = bob.currentLayout().grip;
    const QPoint from = screenGeometry(bob).topLeft() + QPoint((grip.left + grip.right) / 2, (grip.top + grip.bottom) / 2);
    ASSERT_TRUE(testsupport::movePointer(from));
    ASSERT_TRUE(testsupport::pressButton());
    ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }));
    for (int step = 1; step <= 6; ++step) {
        ASSERT_TRUE(testsupport::movePointer(from + QPoint(10 * step, 20 * step)));
        ASSERT_TRUE(waitFor([&] { return window->width() == 400 + 10 * step; })) << window->width();
    }
    ASSERT_TRUE(testsupport::releaseButton());
    ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::NoButton; }));
    window->removeEventFilter(&seen);

    EXPECT_TRUE(waitFor([&] {
        return window->geometry() == QRect(300, top, 460, bottom - top) && tiled(stack) &&
               window->geometry() == window->windowHandle()->geometry();
    })) << place(window);
    for (const int seenTop : seen.tops) {
        EXPECT_EQ(seenTop, top) << testing::PrintToString(seen.tops);
    }
    EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_grip_stops_at_the_work_area"),
                        [&](const QImage& shot) { return shot.height() == bottom - top; }));
}

// Bob open and active, Carol collapsed, the stack maximized: a click on Carol's title opens her, a new chat
// joins the stack active and open, and Escape closes it; through it all the window stays maximized over the
// whole work area and the chats share its height. Restored, it has its own size and place again, on the
// work area, the chats tiling it.
TEST_F(ChatViewStackFitTest, AMaximizedStackStaysMaximizedThroughATitleClickANewChatAndAClose) {
    WindowStack* stack = stackOf({{"Bob", 250}, {"Carol", 250}});
    ChatView& carol = *views[1];
    carol.collapse();
    stack->layout();
    ASSERT_TRUE(activated(*views[0]));
    QWidget* window = stack->window();
    const QRect before = window->geometry();
    const QRect work = workArea();
    window->showMaximized();
    ASSERT_TRUE(waitFor([&] { return window->isMaximized() && window->geometry() == work && tiled(stack); }))
        << place(window) << " " << tiled(stack).message();
    const stacktest::WorkAreaWatch watch(window);
    const auto maximizedAndTiled = [&] {
        return window->isMaximized() && window->geometry() == work && tiled(stack);
    };

    struct Step {
        const char* name;
        std::function<void()> act;
        std::function<bool()> done;
    };
    ChatView* dave = nullptr;
    const Step steps[] = {
        {"title_clicked", [&] { ASSERT_TRUE(testsupport::clickAt(onCaption(carol))); },
         [&] { return !carol.isCollapsed(); }},
        {"new_chat",
         [&] {
             // As the controller opens a chat the user asked for in the current stack.
             dave = &make("Dave", QRect(200, 600, 400, 280));
             dave->joinCurrentStack();
             dave->stackChanged();
             dave->activate();
             dave->showNoActivate();
             dave->fitStack();
         },
         [&] { return dave->isVisible() && dave->isActive() && !dave->isCollapsed(); }},
        {"chat_closed", [&] { ASSERT_TRUE(testsupport::xdotool({"key", "Escape"})); },
         [&] { return !dave->isInStack(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_TRUE(waitFor([&] { return step.done() && maximizedAndTiled(); }))
            << place(window) << " " << tiled(stack).message();
        EXPECT_TRUE(waitFor([&] { return oneActiveMember(stack); })) << oneActiveMember(stack).message();
        EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_maximized_") + step.name,
                            [&](const QImage& shot) { return shot.size() == work.size(); }));
    }

    EXPECT_EQ(watch.left(), "");
    window->showNormal();
    EXPECT_TRUE(waitFor([&] {
        return !window->isMaximized() && window->width() == before.width() && work.contains(window->geometry()) &&
               tiled(stack);
    })) << place(window)
        << " " << tiled(stack).message();
    EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_maximized_then_restored"),
                        [&](const QImage& shot) { return shot.width() == before.width(); }));
}

// A stack given back from maximized by the window manager (as a task bar's restore does) takes the shape it
// had before the maximize, on the work area: a lone collapsed chat dragged low on the screen, which opened to
// fill the maximized window, comes back collapsed at its place; an open chat the user left partly past the
// work area's bottom comes back at its own height, moved up onto the work area whole.
TEST_F(ChatViewStackFitTest, AStackBackFromMaximizedStaysOnTheWorkArea) {
    struct Case {
        const char* name;
        bool collapsed;
        int belowTheBottom;  ///< how far the user left the stack past the work area's bottom
    };
    const Case cases[] = {{"collapsed_low", true, -20}, {"open_past_the_bottom", false, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowStack* stack = stackOf({{"Erin", 280}}, 400, QPoint(430, 300));
        ChatView& erin = *views[0];
        ASSERT_TRUE(activated(erin));
        if (c.collapsed) {
            erin.collapse();
            stack->layout();
        }
        QWidget* window = stack->window();
        const QRect work = workArea();
        const int bottom = work.y() + work.height() + c.belowTheBottom;
        // Dragged down in steps: within 35 pixels of the bottom edge the stack snaps to it.
        ASSERT_TRUE(dragBy(onCaption(erin), QPoint(0, bottom - stack->bottom())));
        ASSERT_TRUE(waitFor([&] { return stack->bottom() == bottom; })) << place(window);
        const QRect before = window->geometry();
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        const auto id = static_cast<xcb_window_t>(window->winId());

        testsupport::requestMaximized(connection, id, true);
        ASSERT_TRUE(waitFor([&] { return window->isMaximized() && window->geometry() == work && tiled(stack); }))
            << place(window);
        EXPECT_FALSE(erin.isCollapsed()) << "the one chat fills the maximized window";
        testsupport::requestMaximized(connection, id, false);
        const QRect back = c.collapsed ? before : QRect(before.x(), work.y() + work.height() - 280, 400, 280);
        EXPECT_TRUE(waitFor([&] {
            return !window->isMaximized() && window->geometry() == back && erin.isCollapsed() == c.collapsed &&
                   window->geometry() == window->windowHandle()->geometry() &&
                   testsupport::geometryOnServer(connection, *window) == back &&
                   tiled(stack);
        })) << place(window) << ", expected " << back.x() << "," << back.y() << " " << back.width() << "x"
            << back.height();
        EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_back_from_maximized_") + c.name,
                            [&](const QImage& shot) { return shot.height() == back.height(); }));
        xcb_disconnect(connection);
        closeAll();
    }
}

// A stack maximized and taken back by the window manager to a place on the work area (nothing to mend there),
// then moved by the window manager partly below the work area's bottom, as a user may move it: it stays
// where the window manager put it.
TEST_F(ChatViewStackFitTest, AStackBackFromMaximizedInPlaceStaysWhereTheWindowManagerMovesItLater) {
    WindowStack* stack = stackOf({{"Erin", 280}}, 400, QPoint(430, 200));
    ASSERT_TRUE(activated(*views[0]));
    QWidget* window = stack->window();
    const QRect work = workArea();
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const auto id = static_cast<xcb_window_t>(window->winId());
    testsupport::requestMaximized(connection, id, true);
    ASSERT_TRUE(waitFor([&] { return window->isMaximized() && window->geometry() == work && tiled(stack); }))
        << place(window);
    testsupport::requestMaximized(connection, id, false);
    // The stack has the window manager's whole answer: a move that comes before it is answered with the
    // stack's place (the window manager's own steps back from the maximize come so).
    ASSERT_TRUE(waitFor([&] {
        return !window->isMaximized() && window->geometry() == QRect(430, 200, 400, 280) &&
               window->geometry() == window->windowHandle()->geometry() &&
               testsupport::geometryOnServer(connection, *window) == window->geometry() &&
               !stack->awaitsRestoreAnswer() && tiled(stack);
    })) << place(window);

    const QPoint low(430, work.y() + work.height() - 100);
    ASSERT_TRUE(testsupport::askWindowPlace(*window, low));
    EXPECT_TRUE(waitFor([&] {
        return window->pos() == low && testsupport::geometryOnServer(connection, *window) == QRect(low, QSize(400, 280));
    })) << place(window);
    EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_moved_low_after_maximized"),
                        [&](const QImage& shot) { return shot.height() == 280; }));
    xcb_disconnect(connection);
}

}  // namespace
}  // namespace quorvalen

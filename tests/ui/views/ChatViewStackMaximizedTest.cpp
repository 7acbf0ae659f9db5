// Stacks maximized by the window manager, under openbox with the real pointer and keys: a chat torn off a
// maximized stack forms a window of its own at the stack's width from before and at its own height, on the
// work area and under the pointer, the chats below it as they were; a stack maximized in one direction stays
// filled by its chats through a tear-off, a close and a chat joining; a maximized stack minimized by a chat's
// button comes back maximized.
#include "ChatViewStackFixture.h"
#include "StackSequenceWatches.h"
#include "support/X11Properties.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

using testsupport::Maximize;
using testsupport::waitFor;
using namespace stacktest;

class ChatViewStackMaximizedTest : public stacktest::ChatViewStackFixture {
protected:
    void SetUp() override {
        ChatViewStackFixture::SetUp();
        connection_ = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection_), 0);
    }
    void TearDown() override {
        ChatViewStackFixture::TearDown();
        xcb_disconnect(connection_);
    }

    static QRect workArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    static std::string place(const QWidget* window) {
        const QRect g = window->geometry();
        return std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
               std::to_string(g.height()) + (window->isMaximized() ? " maximized" : "");
    }

    /// Asks the window manager to maximize the stack's window in the directions, and waits until it is.
    ::testing::AssertionResult maximized(WindowStack* stack, Maximize directions) {
        QWidget* window = stack->window();
        const QRect work = workArea();
        testsupport::requestMaximized(connection_, static_cast<xcb_window_t>(window->winId()), true, directions);
        const bool done = waitFor([&] {
            const QRect g = window->geometry();
            const bool tall = g.y() == work.y() && g.height() == work.height();
            const bool wide = g.x() == work.x() && g.width() == work.width();
            return tiled(stack) && (directions == Maximize::Horizontally || tall) &&
                   (directions == Maximize::Vertically || wide);
        });
        return done ? ::testing::AssertionSuccess()
                    : ::testing::AssertionFailure() << "not maximized: " << place(window) << " "
                                                    << tiled(stack).message();
    }

    /// Presses on the chat's title, drags it to put the press point at `to` and lets go there.
    static bool dragTitleTo(const ChatView& chat, QPoint to) {
        const QPoint from = onCaption(chat);
        return dragBy(from, to - from);
    }

    xcb_connection_t* connection_ = nullptr;
};

// A maximized stack (400 pixels wide before): the chat dragged off it by its title to (500, 500) forms a
// window 400 pixels wide, at the chats' own heights (the open one's from before the maximize, a collapsed one
// its title's), placed on the work area from the first, with its title under the pointer; what was collapsed
// stays collapsed; the stack left behind stays maximized and filled. A stack as wide as the work area before
// (a place saved while a stack was maximized opens new chats so), maximized horizontally, gives a window as
// wide, on the work area too.
TEST_F(ChatViewStackMaximizedTest, AChatTornOffAMaximizedStackFormsANormalWindowOnTheWorkArea) {
    struct Case {
        const char* name;
        std::vector<bool> collapsed;  ///< Bob, Carol, Dave
        std::size_t active;
        int tornHeight;  ///< of Carol and the chats below her
        bool fullWidth = false;
        Maximize directions = Maximize::Both;
        /// The width the window manager gave the normal stack before it was maximized (the user dragged an
        /// edge), which the torn chats take; 0: none.
        int sizedTo = 0;
    };
    const int caption = ChatView::kCollapsedHeight;
    const Case cases[] = {
        {"open_chat_under_a_collapsed_one", {true, false}, 1, 250},
        {"two_collapsed_chats", {false, true, true}, 0, 2 * caption},
        {"open_chat_over_a_collapsed_one", {true, false, true}, 1, 250 + caption},
        {"full_width_stack_maximized_horizontally", {false, false}, 1, 250, true, Maximize::Horizontally},
        {"stack_sized_by_the_window_manager_first", {true, false}, 1, 250, false, Maximize::Both, 460},
    };
    const QRect work = workArea();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<const char*, int>> members = {{"Bob", 250}, {"Carol", 250}, {"Dave", 250}};
        members.resize(c.collapsed.size());
        const int width = c.fullWidth ? work.width() : c.sizedTo != 0 ? c.sizedTo : 400;
        WindowStack* stack = stackOf(members, c.fullWidth ? work.width() : 400,
                                     c.fullWidth ? QPoint(work.x(), 60) : QPoint(200, 60));
        for (std::size_t i = 0; i < c.collapsed.size(); ++i) {
            if (c.collapsed[i]) {
                views[i]->collapse();
            }
        }
        stack->layout();
        if (c.sizedTo != 0) {
            const QSize size(c.sizedTo, stack->window()->height());
            ASSERT_TRUE(askSize(stack->window(), size));
            ASSERT_TRUE(waitFor([&] { return stack->window()->size() == size && tiled(stack); }))
                << place(stack->window());
        }
        ASSERT_TRUE(activated(*views[c.active]));
        ASSERT_TRUE(maximized(stack, c.directions));
        ChatView& carol = *views[1];
        ASSERT_TRUE(waitFor(stacksSettledOnServer));

        ASSERT_TRUE(dragTitleTo(carol, QPoint(500, 500)));
        WindowStack* torn = WindowStack::find(&carol);
        ASSERT_NE(torn, stack);
        QWidget* window = torn->window();
        EXPECT_TRUE(waitFor([&] { return window->width() == width && window->height() == c.tornHeight && tiled(torn); }))
            << place(window) << " " << tiled(torn).message();
        EXPECT_TRUE(work.contains(window->geometry())) << place(window);
        EXPECT_TRUE(screenGeometry(*carol.caption()).contains(QPoint(500, 500))) << "title not under the pointer";
        for (std::size_t i = 1; i < c.collapsed.size(); ++i) {
            EXPECT_EQ(views[i]->isCollapsed(), c.collapsed[i]) << views[i]->contact()->name.toUtf8();
        }
        EXPECT_TRUE(waitFor([&] { return tiled(stack); })) << place(stack->window()) << " " << tiled(stack).message();
        if (c.directions == Maximize::Both) {
            EXPECT_TRUE(stack->window()->isMaximized()) << place(stack->window());
        }
        EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_torn_off_maximized_") + c.name,
                            [&](const QImage& shot) { return shot.size() == QSize(width, c.tornHeight); }));
        closeAll();
    }
}

// Chats torn off near the work area's edges are placed on it whole from the first place the program asks for:
// Carol torn off a maximized stack and dragged down to the work area's bottom (her title under the pointer
// would put her 250 pixels below it), and torn off a normal stack near its right edge. Each shows on the work
// area, moved no further than it must, and the drag goes on from where the pointer is on her title.
TEST_F(ChatViewStackMaximizedTest, ATornChatIsPlacedOnTheWorkAreaFromTheFirst) {
    const QRect work = workArea();
    struct Case {
        const char* name;
        bool maximized;
        QPoint to;  ///< where the pointer lets go of her title
    };
    const Case cases[] = {
        {"maximized_dragged_to_the_bottom", true, QPoint(500, work.y() + work.height() - 10)},
        {"normal_near_the_right_edge", false, QPoint(work.x() + work.width() - 30, 500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowStack* stack = stackOf({{"Bob", 250}, {"Carol", 250}}, 400, QPoint(700, 60));
        ChatView& carol = *views[1];
        ASSERT_TRUE(activated(carol));
        if (c.maximized) {
            ASSERT_TRUE(maximized(stack, Maximize::Both));
        }
        ASSERT_TRUE(waitFor(stacksSettledOnServer));
        StackSequenceWatches watches;
        watches.setWorkArea(work);
        watches.startStep();
        qApp->installEventFilter(&watches);
        ASSERT_TRUE(dragTitleTo(carol, c.to));
        qApp->removeEventFilter(&watches);
        WindowStack* torn = WindowStack::find(&carol);
        ASSERT_NE(torn, stack);
        EXPECT_EQ(watches.offWorkArea(), "");
        QWidget* window = torn->window();
        EXPECT_TRUE(waitFor([&] { return work.contains(window->geometry()) && stacksSettledOnServer(); }))
            << place(window);
        // As far as it must: against the edge it was dragged past.
        if (c.maximized) {
            EXPECT_EQ(window->geometry().bottom(), work.bottom()) << place(window);
        } else {
            EXPECT_EQ(window->geometry().right(), work.right()) << place(window);
        }
        EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_torn_off_placed_") + c.name,
                            [&](const QImage& shot) { return shot.height() == 250; }));
        closeAll();
    }
}

// What a maximized window gives its chats ends with the maximize. R2 and R5 collapsed, R4 (330) and R15 (250)
// open, 650 pixels in all: maximized, R15 torn off, and given back by the window manager, the stack takes the
// heights its chats had before (R4 330, the window 400), not the window manager's old size shared out. Bob
// alone and open (250) in a maximized window, closed by Escape and opened again in a stack of his own: 250
// high, not the maximized window's height.
TEST_F(ChatViewStackMaximizedTest, HeightsAMaximizedWindowGaveItsChatsEndWithTheMaximize) {
    const QRect work = workArea();
    const int caption = ChatView::kCollapsedHeight;
    {
        SCOPED_TRACE("changed while maximized");
        // Open, no higher than the work area, until R2 and R5 fold.
        WindowStack* stack = stackOf({{"R2", 200}, {"R4", 330}, {"R5", 200}, {"R15", 250}}, 400, QPoint(200, 20));
        views[0]->collapse();
        views[2]->collapse();
        stack->layout();
        ChatView& r4 = *views[1];
        ChatView& r15 = *views[3];
        ASSERT_TRUE(activated(r4));
        ASSERT_TRUE(waitFor([&] { return stack->window()->height() == 650 && tiled(stack); })) << place(stack->window());
        const QPoint before = stack->window()->pos();
        ASSERT_TRUE(maximized(stack, Maximize::Both));
        ASSERT_TRUE(waitFor(stacksSettledOnServer));
        ASSERT_TRUE(dragTitleTo(r15, QPoint(700, 300)));
        ASSERT_NE(WindowStack::find(&r15), stack);
        EXPECT_TRUE(waitFor([&] { return r15.height() == 250 && tiled(WindowStack::find(&r15)); }))
            << place(WindowStack::find(&r15)->window());

        QWidget* window = stack->window();
        testsupport::requestMaximized(connection_, static_cast<xcb_window_t>(window->winId()), false);
        const QRect back(before, QSize(400, caption + 330 + caption));
        EXPECT_TRUE(waitFor([&] {
            return !window->isMaximized() && window->geometry() == back && r4.height() == 330 &&
                   views[0]->isCollapsed() && views[2]->isCollapsed() && tiled(stack) &&
                   testsupport::geometryOnServer(connection_, *window) == back;
        })) << place(window) << ", R4 " << r4.height() << " " << tiled(stack).message();
        EXPECT_TRUE(work.contains(window->geometry()));
        EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_back_from_maximized_after_a_tear_off"),
                            [&](const QImage& shot) { return shot.height() == back.height(); }));
        closeAll();
    }
    {
        SCOPED_TRACE("closed while maximized");
        ChatView& bob = make("Bob", QRect(200, 60, 400, 250));
        WindowStack* stack = shownAlone(bob);
        ASSERT_TRUE(activated(bob));
        ASSERT_TRUE(maximized(stack, Maximize::Both));
        ASSERT_GT(bob.height(), 250);
        ASSERT_TRUE(testsupport::xdotool({"key", "Escape"}));
        ASSERT_TRUE(waitFor([&] { return !bob.isInStack() && !bob.isVisible(); }));
        EXPECT_EQ(bob.height(), 250);

        WindowStack* again = shownAlone(bob);
        ASSERT_TRUE(activated(bob));
        EXPECT_TRUE(waitFor([&] { return again->window()->height() == 250 && tiled(again); }))
            << place(again->window());
        EXPECT_TRUE(drawnAs(again->window(), QStringLiteral("chat_view_stack_opened_again_after_maximized"),
                            [&](const QImage& shot) { return shot.height() == 250; }));
        closeAll();
    }
}

// Bob and Carol open (250 pixels each, Carol active), the stack maximized in one direction only: a tear-off
// of Carol, Escape closing her, or Dave joining leaves the window filled by its chats (no part of it left
// unpainted), still maximized in that direction; a vertically maximized stack shares its height out, a
// horizontally maximized one is as high as its chats.
TEST_F(ChatViewStackMaximizedTest, AStackMaximizedInOneDirectionStaysFilledByItsChats) {
    enum class Step { TearOff, Close, Join };
    struct Case {
        const char* name;
        Maximize directions;
        Step step;
    };
    const Case cases[] = {
        {"vertically_tear_off", Maximize::Vertically, Step::TearOff},
        {"vertically_close", Maximize::Vertically, Step::Close},
        {"vertically_join", Maximize::Vertically, Step::Join},
        {"horizontally_tear_off", Maximize::Horizontally, Step::TearOff},
        {"horizontally_close", Maximize::Horizontally, Step::Close},
        {"horizontally_join", Maximize::Horizontally, Step::Join},
    };
    const QRect work = workArea();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowStack* stack = stackOf({{"Bob", 250}, {"Carol", 250}});
        ChatView& carol = *views[1];
        ASSERT_TRUE(activated(carol));
        ASSERT_TRUE(maximized(stack, c.directions));
        ASSERT_TRUE(waitFor(stacksSettledOnServer));
        QWidget* window = stack->window();

        switch (c.step) {
        case Step::TearOff: ASSERT_TRUE(dragTitleTo(carol, QPoint(700, 300))); break;
        case Step::Close: ASSERT_TRUE(testsupport::xdotool({"key", "Escape"})); break;
        case Step::Join: {
            ChatView& dave = make("Dave", QRect(200, 600, 400, 200));
            dave.joinCurrentStack();
            dave.stackChanged();
            dave.activate();
            dave.showNoActivate();
            dave.fitStack();
            break;
        }
        }
        const std::size_t count = c.step == Step::Join ? 3 : 1;
        const bool vertical = c.directions == Maximize::Vertically;
        EXPECT_TRUE(waitFor([&] {
            const QRect g = window->geometry();
            const bool kept = vertical ? g.y() == work.y() && g.height() == work.height()
                                       : g.x() == work.x() && g.width() == work.width();
            return stack->members().size() == count && kept && tiled(stack) && stacksSettledOnServer();
        })) << place(window)
            << " " << tiled(stack).message();
        if (!vertical) {
            int height = 0;
            for (const QWidget* member : stack->members()) {
                height += member->height();
            }
            EXPECT_EQ(height, c.step == Step::Join ? 250 + 250 + 200 : 250);
        }
        EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_maximized_") + c.name,
                            [&](const QImage& shot) { return shot.size() == window->size(); }));
        closeAll();
    }
}

// A maximized stack of Bob and Carol, minimized by Bob's "–", leaves the screen maximized and comes back so,
// filled by its chats, where the X server has it: from the task bar with Bob, and when the program brings it
// back for Carol (a double-click on her in the main window) with her. The window manager is never asked to
// take the maximize off on the way (the window would be given its normal size for a moment, and the program,
// reading its state then, would lay it out as a normal window that the window manager then maximizes again
// behind its back).
TEST_F(ChatViewStackMaximizedTest, AMaximizedStackMinimizedByItsButtonComesBackMaximized) {
    const QRect work = workArea();
    for (const bool byTaskBar : {true, false}) {
        SCOPED_TRACE(byTaskBar ? "from the task bar" : "by the program");
        WindowStack* stack = stackOf({{"Bob", 250}, {"Carol", 250}}, 400, QPoint(200, 160));
        ChatView& bob = *views[views.size() - 2];
        ChatView& carol = *views.back();
        ASSERT_TRUE(activated(bob));
        ASSERT_TRUE(maximized(stack, Maximize::Both));
        ASSERT_TRUE(waitFor(stacksSettledOnServer));
        QWidget* window = stack->window();
        const auto xid = static_cast<xcb_window_t>(window->winId());
        const testsupport::ServerGeometry filled = testsupport::serverGeometry(connection_, xid);
        // Every size the window is given from here on, as the server tells it.
        const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, xid, XCB_CW_EVENT_MASK, &structure);
        xcb_flush(connection_);

        ASSERT_TRUE(testsupport::clickAt(onButton(bob, bob.caption()->minimizeRect())));
        ASSERT_TRUE(
            waitFor([&] { return window->isMinimized() && !testsupport::isViewable(connection_, xid); }));
        ChatView& back = byTaskBar ? bob : carol;
        if (byTaskBar) {
            ASSERT_TRUE(testsupport::xdotool({"windowactivate", std::to_string(xid)}));
        } else {
            carol.restoreStack();
            carol.activate();
        }
        EXPECT_TRUE(waitFor([&] {
            return !window->isMinimized() && window->isMaximized() && window->geometry() == work &&
                   tiled(stack) && stacksSettledOnServer() && back.isActive() && back.inputEdit()->hasFocus();
        })) << place(window)
            << ", Bob " << bob.height() << ", Carol " << carol.height() << " " << tiled(stack).message();

        std::vector<std::string> sizes;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                if (configure->window == xid &&
                    (configure->width != filled.width || configure->height != filled.height)) {
                    sizes.push_back(std::to_string(configure->width) + "x" +
                                    std::to_string(configure->height));
                }
            }
            std::free(event);
        }
        EXPECT_TRUE(sizes.empty()) << "given " << ::testing::PrintToString(sizes) << " between, not only "
                                   << filled.width << "x" << filled.height;
        EXPECT_TRUE(drawnAs(window,
                            QStringLiteral("chat_view_stack_maximized_back_from_minimized_") +
                                (byTaskBar ? "by_task_bar" : "by_program"),
                            [&](const QImage& shot) { return shot.height() == work.height(); }));
        closeAll();
    }
}

}  // namespace
}  // namespace quorvalen

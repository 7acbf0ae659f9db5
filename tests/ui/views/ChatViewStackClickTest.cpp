// Clicks on the titles of chats in a stack, under openbox with the real pointer and keys: one click on the
// title of the active open chat folds it however the chat became active, and a double-click on a title does
// what one click does.
#include "ChatViewStackFixture.h"

#include "support/MouseEventsSeen.h"

#include <QLineEdit>
#include <QTextCursor>

#include <xcb/xcb.h>

namespace quorvalen {
namespace {

using testsupport::waitFor;
using namespace stacktest;

class ChatViewStackClickTest : public stacktest::ChatViewStackFixture {};

/// Takes the keyboard focus from the window to a window of no program's and gives it back, as openbox does
/// under load when the window it last saw with the focus goes (the docked stack's old window, here): it
/// focuses a window of its own for a moment, and no press of the user's brings the focus back.
bool focusTakenAwayAndGivenBack(QWidget* window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    // The window manager first handles what it was asked before (the activation the program asked for at the
    // dock, say): answered only after the focus went to the window below, it would give the focus back before
    // the program saw it go.
    {
        testsupport::WindowManagerEcho echo(connection);
        echo.ask();
        if (!waitFor([&] { return echo.answered() && window->isActiveWindow(); })) {
            xcb_disconnect(connection);
            return false;
        }
    }
    const xcb_window_t nobodys = xcb_generate_id(connection);
    const uint32_t unmanaged = 1;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, nobodys, testsupport::rootWindow(connection), -10, -10,
                      1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &unmanaged);
    xcb_map_window(connection, nobodys);
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, nobodys, XCB_CURRENT_TIME);
    xcb_flush(connection);
    const bool away = waitFor([&] { return !window->isActiveWindow(); });
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, static_cast<xcb_window_t>(window->winId()),
                        XCB_CURRENT_TIME);
    xcb_destroy_window(connection, nobodys);
    xcb_flush(connection);
    xcb_disconnect(connection);
    return away && waitFor([&] { return window->isActiveWindow(); });
}

// A chat became the active open chat of the active stack window other than by a press on its title: the
// first click on its title folds it. (A press on the title of an inactive window only activates it: that is
// the click the window manager activates the window for, which these ways are not.)
TEST_F(ChatViewStackClickTest, OneClickFoldsTheActiveOpenChatHoweverItBecameActive) {
    enum class Way { ChatBelowClosed, Docked, Restored, DividerDragged, PageClickedWhileInactive };
    struct Case {
        const char* name;
        Way way;
        /// Once active, the window loses the focus for a moment and gets it back, none of it the user's doing.
        bool focusBounced = false;
    };
    const Case cases[] = {
        {"after_the_chat_below_it_closed", Way::ChatBelowClosed},
        {"after_a_dock", Way::Docked},
        {"after_a_dock_and_a_moment_without_the_focus", Way::Docked, true},
        {"after_a_restore", Way::Restored},
        {"after_its_divider_was_dragged_while_inactive", Way::DividerDragged},
        {"after_a_click_into_its_page_while_inactive", Way::PageClickedWhileInactive},
    };
    const QPoint away = QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(5, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatView* chat = nullptr;
        switch (c.way) {
        case Way::ChatBelowClosed: {
            stackOf({{"Bob", 250}, {"Dave", 250}});
            ASSERT_TRUE(activated(*views[1]));
            ASSERT_TRUE(testsupport::xdotool({"key", "Escape"}));
            chat = views[0].get();
            break;
        }
        case Way::Docked: {
            ChatView& alice = make("Alice", QRect(200, 60, 400, 250));
            WindowStack* target = shownAlone(alice);
            chat = &make("Bob", QRect(700, 500, 400, 250));
            shownAlone(*chat);
            // Bob's top to 10 pixels under Alice's bottom; released there, his stack docks under hers.
            const QPoint by = QPoint(target->left() + 20, target->bottom() + 10) - QPoint(700, 500);
            ASSERT_TRUE(dragBy(onCaption(*chat), by));
            ASSERT_TRUE(waitFor([&] { return WindowStack::find(chat) == target; }));
            break;
        }
        case Way::Restored: {
            WindowStack* stack = stackOf({{"Bob", 250}});
            chat = views[0].get();
            ASSERT_TRUE(activated(*chat));
            const std::string id = std::to_string(stack->window()->winId());
            ASSERT_TRUE(testsupport::xdotool({"windowminimize", id}));
            ASSERT_TRUE(waitFor([&] { return stack->window()->isMinimized(); }));
            // Where a user's pointer is when the task bar restores a window.
            ASSERT_TRUE(testsupport::movePointer(away));
            ASSERT_TRUE(testsupport::xdotool({"windowactivate", id}));
            break;
        }
        case Way::DividerDragged: {
            chat = &make("talk", QRect(200, 60, 500, 300), true);
            shownAlone(*chat);
            activateOther();
            const Rect splitter = chat->currentLayout().splitter;
            const QPoint grab = screenGeometry(*chat).topLeft() +
                                QPoint((splitter.left + splitter.right) / 2, (splitter.top + splitter.bottom) / 2);
            ASSERT_TRUE(dragBy(grab, QPoint(-30, 0)));
            ASSERT_EQ(chat->occupantListWidth(), ChatView::kRoomListWidth + 30);
            break;
        }
        case Way::PageClickedWhileInactive: {
            stackOf({{"Bob", 250}});
            chat = views[0].get();
            activateOther();
            ASSERT_TRUE(testsupport::clickAt(screenGeometry(*chat->page()).center()));
            ASSERT_TRUE(waitFor([&] { return chat->isActive() && chat->page()->hasFocus(); }));
            break;
        }
        }
        WindowStack* stack = WindowStack::find(chat);
        ASSERT_TRUE(waitFor([&] { return chat->isActive() && stack->window()->isActiveWindow(); }))
            << oneActiveMember(stack).message();
        ASSERT_FALSE(chat->isCollapsed());
        if (c.focusBounced) {
            ASSERT_TRUE(focusTakenAwayAndGivenBack(stack->window()));
        }

        // The click lands where the server has the windows: a docked chat's stack grown, a torn-off one gone.
        ASSERT_TRUE(waitFor(stacksSettledOnServer));
        // A user's click lands where the pointer is: after the dock, still on the title that was dragged.
        if (c.way == Way::Docked) {
            ASSERT_TRUE(screenGeometry(*chat->caption()).contains(QCursor::pos()));
            ASSERT_TRUE(testsupport::click());
        } else {
            ASSERT_TRUE(testsupport::clickAt(onCaption(*chat)));
        }
        EXPECT_TRUE(waitFor([&] { return chat->isCollapsed() && tiled(stack); }, std::chrono::seconds(5)))
            << tiled(stack).message();
        EXPECT_TRUE(drawnAs(stack->window(), QStringLiteral("chat_view_stack_one_click_folds_") + c.name,
                            [&](const QImage& shot) { return shot.height() == stack->window()->height(); }));
        closeAll();
    }
}

// Bob open and active, Carol collapsed: a double-click on Carol's title opens her as one click does, and she
// stays open; a double-click on the title of the active open chat folds it once, and it stays folded.
TEST_F(ChatViewStackClickTest, ADoubleClickOnATitleDoesWhatOneClickDoes) {
    struct Case {
        const char* name;
        std::size_t clicked;
        bool collapsedAfter;
    };
    const Case cases[] = {
        {"collapsed_title", 1, false},
        {"active_open_title", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowStack* stack = stackOf({{"Bob", 250}, {"Carol", 250}});
        views[1]->collapse();
        stack->layout();
        ASSERT_TRUE(activated(*views[0]));
        ChatView& clicked = *views[c.clicked];
        testsupport::ReleasesSeen releases;
        clicked.caption()->installEventFilter(&releases);

        ASSERT_TRUE(testsupport::multiClickAt(onCaption(clicked), 2));
        ASSERT_TRUE(waitFor([&] { return releases.count == 2; })) << releases.count << " releases";
        EXPECT_EQ(clicked.isCollapsed(), c.collapsedAfter);
        EXPECT_TRUE(tiled(stack)) << tiled(stack).message();
        EXPECT_TRUE(waitFor([&] { return oneActiveMember(stack); })) << oneActiveMember(stack).message();
        EXPECT_TRUE(drawnAs(stack->window(), QStringLiteral("chat_view_stack_double_click_on_") + c.name,
                            [&](const QImage& shot) { return shot.height() == stack->window()->height(); }));
        closeAll();
    }
}

// A stack as high as the work area at its top: R27 open and active, R28 (wanting 446 pixels) and R29
// collapsed below it, a text box of another window behind the stack's lower part. A double-click on R28's
// title low on the screen: the first click opens R28 (R27 folds to make room) and the stack moves down to
// keep R28's title near the pointer, as far as the work area allows, so the second click lands in the stack,
// not on the window behind; R28 stays open and takes the keys. The second click, which lands on R28's input
// now, is no double-click there: the draft in it is not selected, and what the user types goes after it.
TEST_F(ChatViewStackClickTest, ADoubleClickOnALowTitleOfATallStackStaysInTheStack) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QLineEdit behind;
    behind.setObjectName(QStringLiteral("behind"));
    behind.setGeometry(100, work.y() + work.height() - 450, 700, 400);
    behind.show();
    ASSERT_TRUE(waitFor([&] { return behind.windowHandle()->isExposed(); }));
    const int caption = ChatView::kCollapsedHeight;
    WindowStack* stack = stackOf({{"R27", work.height() - 2 * caption}, {"R28", 446}, {"R29", 250}}, 400,
                                 QPoint(200, work.y()), {false, true, true});
    ChatView& r27 = *views[0];
    ChatView& r28 = *views[1];
    r28.inputEdit()->setPlainText(QStringLiteral("draft"));
    r28.inputEdit()->moveCursor(QTextCursor::End);
    stack->bringToTop();
    ASSERT_TRUE(activated(r27));
    ASSERT_TRUE(waitFor([&] { return stack->window()->height() == work.height() && stacksSettledOnServer(); }));
    bool behindTouched = false;
    QObject::connect(qApp, &QApplication::focusChanged, &behind, [&](QWidget*, QWidget* now) {
        behindTouched = behindTouched || now == &behind;
    });

    // The second click as a user makes it: after the first has opened R28 and the window manager has moved
    // the stack, within the double-click time as far as the program's speed allows (a quick double-click
    // whose clicks both reach the X server before the program has handled the first lands in the stack
    // wherever it goes).
    const QPoint at = onCaption(r28);
    ASSERT_TRUE(testsupport::clickAt(at));
    ASSERT_TRUE(waitFor([&] { return !r28.isCollapsed() && stacksSettledOnServer(); }));
    ASSERT_TRUE(testsupport::nextClick());
    EXPECT_TRUE(waitFor([&] {
        return QGuiApplication::mouseButtons() == Qt::NoButton && !r28.isCollapsed() && r27.isCollapsed() &&
               stack->activeWindow() == &r28 && stack->window()->isActiveWindow() && tiled(stack);
    })) << tiled(stack).message() << " " << oneActiveMember(stack).message();
    EXPECT_TRUE(stack->window()->geometry().contains(at)) << "the second click landed outside the stack";
    EXPECT_TRUE(work.contains(stack->window()->geometry()));
    ASSERT_TRUE(testsupport::xdotool({"type", "hi"}));
    EXPECT_TRUE(waitFor([&] { return r28.inputEdit()->toPlainText() == QStringLiteral("drafthi"); }))
        << "typed: \"" << r28.inputEdit()->toPlainText().toStdString() << "\", behind: \""
        << behind.text().toStdString() << "\"";
    EXPECT_FALSE(behindTouched) << "the window behind the stack took the focus";
    EXPECT_EQ(behind.text(), QString());
    EXPECT_TRUE(drawnAs(stack->window(), QStringLiteral("chat_view_stack_double_click_on_a_low_title"),
                        [&](const QImage& shot) { return shot.height() == 3 * caption + 446 - caption; }));
}

}  // namespace
}  // namespace quorvalen

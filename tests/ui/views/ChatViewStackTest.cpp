// Chat windows in window stacks on a private X server managed by openbox: the members' captions, heights,
// collapsing and closing, minimizing the stack by a member's button, the task-bar alert of a flashing
// window, and activation.
#include "ChatViewStackFixture.h"
#include "support/PointerInput.h"
#include "support/QtWait.h"
#include "support/Screenshots.h"
#include "support/X11Properties.h"

#include "data/LanguageTable.h"
#include "ui/toolkit/Caption.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/QtTimerSource.h"
#include "ui/toolkit/WindowStack.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"
#include "ui/views/ContactList.h"
#include "ui/views/HoverCard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTransform>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

using testsupport::waitFor;
using namespace stacktest;

class ChatViewStackTest : public stacktest::ChatViewStackFixture {};

TEST_F(ChatViewStackTest, MembersKeepTheirHeightsAndTheFirstCarriesTheRoundedCaption) {
    WindowStack* stack = dockTwo();
    ChatView& first = *views[0];
    ChatView& second = *views[1];
    ASSERT_EQ(stack->members().size(), 2u);
    EXPECT_TRUE(first.isInStack());
    EXPECT_EQ(first.caption()->regionMode, Caption::RegionSkin);
    EXPECT_TRUE(first.caption()->resizable);
    EXPECT_EQ(second.caption()->regionMode, Caption::RegionFlat);
    EXPECT_FALSE(second.caption()->resizable);
    EXPECT_EQ(stack->bottom() - stack->top(), 260 + 220);
    EXPECT_EQ(second.y(), 260);

    // The stack asks for heights and collapses a member to its caption, then lays itself out, which gives
    // the member its caption's height.
    EXPECT_EQ(first.stackMinimumHeight(), ChatView::kCollapsedHeight);
    EXPECT_EQ(second.stackPreferredHeight(), 220);
    second.collapse();
    EXPECT_TRUE(second.isCollapsed());
    EXPECT_EQ(second.stackPreferredHeight(), 220);
    stack->layout();
    EXPECT_EQ(second.height(), ChatView::kCollapsedHeight);
    EXPECT_EQ(stack->bottom() - stack->top(), 260 + ChatView::kCollapsedHeight);
    QImage collapsed;
    EXPECT_TRUE(waitFor([&] {
        stack->window()->repaint();
        collapsed =
            testsupport::saveScreenshot(stack->window(), QStringLiteral("chat_view_stack_second_collapsed"));
        return collapsed.height() == 260 + ChatView::kCollapsedHeight;
    }));
    // Made the active member and fitted, it opens at the height it had.
    stack->setActiveWindow(&second);
    stack->fitToWorkArea();
    EXPECT_FALSE(second.isCollapsed());
    EXPECT_EQ(second.height(), 220);

    EXPECT_EQ(first.currentStackRect(), std::optional<Rect>(Rect{stack->left(), stack->top(), stack->right(), stack->bottom()}));
    EXPECT_EQ(first.stackRects().size(), 1u);
    testsupport::saveScreenshot(stack->window(), QStringLiteral("chat_view_stack_two_members"));

    // Dragging the first member's caption carries the stack; a lower member's stays while it sticks.
    const QPoint before = stack->window()->pos();
    EXPECT_FALSE(first.onCaptionDrag(30, 20));
    ASSERT_TRUE(waitFor([&] { return stack->window()->pos() == before + QPoint(30, 20); }));
    EXPECT_FALSE(second.onCaptionDrag(30, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(stack->window()->pos(), before + QPoint(30, 20));
    EXPECT_EQ(WindowStack::find(&second), stack);
}

TEST_F(ChatViewStackTest, TheMinimizeButtonSendsTheWholeStackToOneTaskbarEntry) {
    WindowStack* stack = dockTwo();
    ChatView& first = *views[0];
    ChatView& second = *views[1];
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const auto stackId = static_cast<uint32_t>(stack->window()->winId());
    const auto clients = [&] {
        return testsupport::listProperty(connection, testsupport::rootWindow(connection), "_NET_CLIENT_LIST");
    };
    ASSERT_TRUE(waitFor([&] { return clients() == std::vector<uint32_t>{stackId}; }));

    // The lower member's minimize button, pressed and released as a click.
    const Rect button = second.caption()->minimizeRect();
    const QPoint centre = second.caption()->mapToGlobal(
        QPoint((button.left + button.right) / 2, (button.top + button.bottom) / 2));
    ASSERT_TRUE(testsupport::clickAt(centre));
    ASSERT_TRUE(waitFor(
        [&] { return stack->window()->isMinimized() && !testsupport::isViewable(connection, stackId); }));
    EXPECT_FALSE(first.isUnobscured());
    EXPECT_FALSE(second.isUnobscured());
    EXPECT_FALSE(second.isCollapsed());
    EXPECT_EQ(WindowStack::current(), nullptr) << "new chat windows go elsewhere";
    EXPECT_EQ(clients(), std::vector<uint32_t>{stackId}) << "one entry for both windows";
    EXPECT_EQ(stack->members().size(), 2u);

    first.restoreStack();
    EXPECT_TRUE(
        waitFor([&] { return testsupport::isViewable(connection, stackId) && first.isUnobscured(); }));
    xcb_disconnect(connection);
}

// A plain window over one chat of a stack hides that chat alone: the other chat of the same stack window stays
// in sight (a line for it counts as seen; one for the hidden chat marks it unread). Each chat's place is
// judged where the X server has the window, in the server's pixels, whatever the screen's scale.
TEST_F(ChatViewStackTest, AWindowOverOneChatOfAStackHidesThatChatAlone) {
    WindowStack* stack = dockTwo();  // Alice at 200,120, 380x260, over Carol, 220 high
    ChatView& alice = *views[0];
    ChatView& carol = *views[1];
    ASSERT_TRUE(waitFor(stacksSettledOnServer));
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const QColor coverColour(0xd04080);
    const struct {
        const char* name;
        QRect cover;
        bool aliceInSight;
        bool carolInSight;
    } cases[] = {
        {"lower_chat_covered", QRect(260, 450, 200, 100), true, false},
        {"upper_chat_covered", QRect(260, 180, 200, 100), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget cover(nullptr, Qt::Window | Qt::FramelessWindowHint);
        QPalette palette = cover.palette();
        palette.setColor(QPalette::Window, coverColour);
        cover.setPalette(palette);
        cover.setAutoFillBackground(true);
        cover.setGeometry(c.cover);
        cover.show();
        cover.raise();
        ASSERT_TRUE(waitFor([&] { return testsupport::geometryOnServer(connection, cover) == c.cover; }));
        EXPECT_TRUE(waitFor([&] {
            return alice.isUnobscured() == c.aliceInSight && carol.isUnobscured() == c.carolInSight;
        })) << "Alice in sight: " << alice.isUnobscured() << ", Carol: " << carol.isUnobscured();
        const QPoint onCover = c.cover.center() - stack->window()->pos();
        const QPoint besideIt = QPoint(onCover.x(), c.carolInSight ? 400 : 100);
        EXPECT_TRUE(drawnAs(stack->window(), QStringLiteral("chat_view_stack_") + c.name, [&](const QImage& shot) {
            return shot.pixelColor(onCover) == coverColour && shot.pixelColor(besideIt) != coverColour;
        }));
    }
    xcb_disconnect(connection);
}

// A stack's window is painted whole by its chats, to the last of the screen's pixels: no pixel is left to
// keep what the screen showed there before (where a chat moved when the one above it folded, say). At a scale
// factor a chat's edges and its page's frame are one of Qt's pixels but more than one of the screen's.
TEST_F(ChatViewStackTest, AStackWindowIsPaintedWholeByItsChats) {
    WindowStack* stack = dockTwo();
    QWidget* window = stack->window();
    views[0]->collapse();
    stack->layout();
    ASSERT_TRUE(waitFor(stacksSettledOnServer));
    // Rendered over a colour none of them paints, at the screen's pixels: what is left of it within the
    // chats' shapes (the window's own background fills the rest), nobody paints.
    const QColor nobodys(0xff00ff);
    const qreal ratio = window->devicePixelRatioF();
    QImage painted(window->size() * ratio, QImage::Format_RGB32);
    painted.setDevicePixelRatio(ratio);
    painted.fill(nobodys);
    window->render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
    QRegion chats;
    for (const QWidget* member : stack->members()) {
        chats += (member->mask().isEmpty() ? QRegion(member->rect()) : member->mask()).translated(member->pos());
    }
    std::string left;
    int count = 0;
    for (const QRect& band : QTransform::fromScale(ratio, ratio).map(chats)) {
        for (int y = band.top(); y <= band.bottom(); ++y) {
            for (int x = band.left(); x <= band.right(); ++x) {
                if (painted.pixelColor(x, y) == nobodys && count++ == 0) {
                    left = "the first at " + std::to_string(x) + "," + std::to_string(y);
                }
            }
        }
    }
    EXPECT_EQ(count, 0) << "pixels of the screen's painted by nobody, " << left;
    EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_painted_whole"), [&](const QImage& shot) {
        return shot.height() == ChatView::kCollapsedHeight + 220;
    }));
}

TEST_F(ChatViewStackTest, ClosingTheFirstMemberHandsTheStackToTheNextAndTheLastClosesIt) {
    WindowStack* stack = dockTwo();
    ChatView& first = *views[0];
    ChatView& second = *views[1];
    log.calls.clear();

    first.closeWindow();
    EXPECT_FALSE(first.isInStack());
    EXPECT_FALSE(first.isVisible());
    ASSERT_EQ(stack->members().size(), 1u);
    EXPECT_EQ(stack->activeWindow(), &second);
    EXPECT_EQ(second.caption()->regionMode, Caption::RegionSkin) << "the new first member";
    EXPECT_EQ(log.calls, (std::vector<std::string>{"close Alice"}));

    second.closeWindow();
    EXPECT_TRUE(WindowStack::all().empty());
    EXPECT_EQ(WindowStack::current(), nullptr);
    EXPECT_EQ(log.calls.back(), "close Carol");

    // Deleting a docked window takes it out quietly.
    ChatView& third = make("Dave", QRect(100, 100, 300, 200));
    third.startStack();
    third.showNoActivate();
    log.calls.clear();
    views.pop_back();
    EXPECT_TRUE(WindowStack::all().empty());
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(ChatViewStackTest, AFlashingMemberAsksForAttentionOnItsStackWindow) {
    WindowStack* stack = dockTwo();
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const auto stackId = static_cast<xcb_window_t>(stack->window()->winId());
    const xcb_atom_t attention = testsupport::internAtom(connection, "_NET_WM_STATE_DEMANDS_ATTENTION");
    const auto demands = [&] {
        const std::vector<uint32_t> state = testsupport::listProperty(connection, stackId, "_NET_WM_STATE");
        return std::find(state.begin(), state.end(), attention) != state.end();
    };
    QWidget other;
    other.setGeometry(700, 100, 100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitFor([&] { return other.isActiveWindow(); }));
    EXPECT_FALSE(demands());

    views[1]->setFlashing(true);
    EXPECT_TRUE(views[1]->isFlashing());
    EXPECT_TRUE(waitFor(demands));
    views[1]->setFlashing(false);
    EXPECT_FALSE(views[1]->isFlashing());
    xcb_disconnect(connection);
}

TEST_F(ChatViewStackTest, ActivatingAMemberMakesItTheStacksActiveOneAndGivesItsInputTheFocus) {
    WindowStack* stack = dockTwo();
    ChatView& first = *views[0];
    ChatView& second = *views[1];
    log.calls.clear();

    second.activate();
    ASSERT_TRUE(waitFor([&] { return second.isActive(); }));
    EXPECT_FALSE(first.isActive()) << "one member of the stack is active at a time";
    EXPECT_EQ(stack->activeWindow(), &second);
    EXPECT_TRUE(second.inputEdit()->hasFocus());
    EXPECT_EQ(second.frameColour(), ChatView::kActiveFrame);
    EXPECT_EQ(first.frameColour(), ChatView::kInactiveFrame);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"activated Carol"}));
    EXPECT_TRUE(second.isUnobscured());
    stack->window()->repaint();
    testsupport::saveScreenshot(stack->window(), QStringLiteral("chat_view_stack_lower_active"));

    // The focus moving to the other member makes that one active.
    first.inputEdit()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitFor([&] { return first.isActive(); }));
    EXPECT_FALSE(second.isActive());
    EXPECT_EQ(stack->activeWindow(), &first);
    EXPECT_EQ(log.calls.back(), "activated Alice");
}

// Three chats in a stack, the top two collapsed to their captions, the bottom one open and holding the keys:
// Escape closes it, and the stack goes on with one active member. A click on the top caption then opens that
// chat (the other stays collapsed) and the keys typed go into it.
TEST_F(ChatViewStackTest, AfterTheOpenMemberClosesAClickOnACollapsedCaptionOpensThatChat) {
    WindowStack* stack = twoCollapsedLeftByEscape();
    ChatView& bob = *views[0];
    ChatView& carol = *views[1];
    EXPECT_EQ(stack->members(), (Vector<QWidget*>{&bob, &carol}));
    EXPECT_TRUE(bob.isCollapsed() && carol.isCollapsed()) << "the others stay as they are";
    EXPECT_TRUE(waitFor([&] { return oneActiveMember(stack); })) << oneActiveMember(stack).message();
    EXPECT_TRUE(drawnAs(stack->window(), QStringLiteral("chat_view_stack_open_member_closed"),
                        [](const QImage& shot) { return shot.height() == 2 * ChatView::kCollapsedHeight; }));

    ASSERT_TRUE(testsupport::clickAt(bob.caption()->mapToGlobal(QPoint(60, 12))));
    ASSERT_TRUE(waitFor([&] { return !bob.isCollapsed(); })) << oneActiveMember(stack).message();
    EXPECT_TRUE(carol.isCollapsed());
    EXPECT_EQ(stack->activeWindow(), &bob);
    EXPECT_TRUE(waitFor([&] { return oneActiveMember(stack) && bob.inputEdit()->hasFocus(); }))
        << oneActiveMember(stack).message();
    ASSERT_TRUE(testsupport::xdotool({"type", "hi"}));
    EXPECT_TRUE(waitFor([&] { return bob.inputEdit()->toPlainText() == QStringLiteral("hi"); }));
    EXPECT_TRUE(carol.inputEdit()->toPlainText().isEmpty());
    EXPECT_TRUE(drawnAs(stack->window(), QStringLiteral("chat_view_stack_top_caption_clicked"),
                        [](const QImage& shot) { return shot.height() == 280 + ChatView::kCollapsedHeight; }));
}

// Eight chats, the top and the bottom one open, the others collapsed: Escape closes the bottom one, and the
// role goes to the open one at the top, past the collapsed ones, which is drawn so, named by the stack's
// title and given the keys.
TEST_F(ChatViewStackTest, ClosingTheBottomOfEightMembersLeavesOneActiveMemberNamedByTheTitle) {
    // Collapsed before they join: open, the eight would be higher than the work area, which no stack is.
    WindowStack* stack = stackOf({{"Dave", 250},
                                  {"R1", 200},
                                  {"R2", 200},
                                  {"R3", 200},
                                  {"R4", 200},
                                  {"R5", 200},
                                  {"R6", 200},
                                  {"R7", 250}},
                                 400, QPoint(200, 60), {false, true, true, true, true, true, true, false});
    stack->layout();
    ChatView& last = *views.back();
    last.activate();
    ASSERT_TRUE(waitFor([&] { return last.isActive() && last.inputEdit()->hasFocus(); }));

    ASSERT_TRUE(testsupport::xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitFor([&] { return !last.isInStack(); }));
    EXPECT_EQ(stack->members().size(), 7u);
    EXPECT_TRUE(waitFor([&] { return oneActiveMember(stack); })) << oneActiveMember(stack).message();
    EXPECT_EQ(stack->activeWindow(), views[0].get()) << "the open member, not the collapsed one above";
    EXPECT_TRUE(views[0]->inputEdit()->hasFocus());
    EXPECT_TRUE(drawnAs(stack->window(), QStringLiteral("chat_view_stack_bottom_of_eight_closed"),
                        [](const QImage& shot) { return shot.height() == 250 + 6 * ChatView::kCollapsedHeight; }));
}

// Two open chats and a collapsed one: the window's edges and the lower chat's bottom edge dragged with the
// pointer resize the stack, and through it all one member stays the active one, drawn so, named by the title
// and holding the keys, while the members tile the window.
TEST_F(ChatViewStackTest, ResizingByTheEdgesKeepsOneActiveMemberAndTheMembersTiled) {
    WindowStack* stack = stackOf({{"Bob", 250}, {"Carol", 250}, {"Dave", 250}});
    ChatView& bob = *views[0];
    ChatView& carol = *views[1];
    ChatView& dave = *views[2];
    dave.collapse();
    stack->layout();
    carol.activate();
    ASSERT_TRUE(waitFor([&] { return carol.isActive() && carol.inputEdit()->hasFocus(); }));
    ASSERT_TRUE(oneActiveMember(stack)) << oneActiveMember(stack).message();

    struct Drag {
        const char* name;
        ChatView* view;
        QPoint at;  ///< in the view
        QPoint by;
    };
    const Drag drags[] = {
        {"left edge", &bob, QPoint(1, 120), QPoint(-40, 0)},
        {"right edge", &bob, QPoint(bob.width() + 40 - 2, 120), QPoint(30, 0)},
        {"lower chat's bottom edge", &carol, QPoint(120, 250 - 2), QPoint(0, 40)},
    };
    for (const Drag& drag : drags) {
        SCOPED_TRACE(drag.name);
        const QRect before = stack->window()->geometry();
        ASSERT_TRUE(dragBy(drag.view->mapToGlobal(drag.at), drag.by));
        ASSERT_TRUE(waitFor([&] { return stack->window()->geometry() != before; }));
        EXPECT_TRUE(waitFor([&] { return oneActiveMember(stack); })) << oneActiveMember(stack).message();
        EXPECT_EQ(stack->activeWindow(), &carol);
        EXPECT_TRUE(tiled(stack)) << tiled(stack).message();
    }
    EXPECT_EQ(stack->window()->width(), 400 + 40 + 30);
    EXPECT_EQ(carol.height(), 250 + 40);
    EXPECT_TRUE(dave.isCollapsed());
    EXPECT_TRUE(drawnAs(stack->window(), QStringLiteral("chat_view_stack_resized_by_the_edges"), [](const QImage& shot) {
        return shot.size() == QSize(470, 250 + 290 + ChatView::kCollapsedHeight);
    }));
}

// Bob collapsed at the top of a stack, Carol open and active, Dave collapsed at the bottom: the top edge of
// Bob's title and the bottom edge of Dave's are the stack's own, and dragged outward they make it taller
// (Carol takes the height); neither moves the stack nor tears Dave off.
TEST_F(ChatViewStackTest, ACollapsedTopOrBottomChatsOuterEdgeMakesTheStackTaller) {
    WindowStack* stack = stackOf({{"Bob", 250}, {"Carol", 250}, {"Dave", 250}}, 400, QPoint(200, 300),
                                 {true, false, true});
    ChatView& bob = *views[0];
    ChatView& carol = *views[1];
    ChatView& dave = *views[2];
    ASSERT_TRUE(activated(carol));
    ASSERT_TRUE(waitFor(stacksSettledOnServer));
    const int caption = ChatView::kCollapsedHeight;

    struct Drag {
        const char* name;
        ChatView* view;
        int y;  ///< in the view
        int by;
        QRect after;
    };
    const Drag drags[] = {
        {"collapsed top chat's top edge", &bob, 1, -40, QRect(200, 260, 400, 2 * caption + 290)},
        {"collapsed bottom chat's bottom edge", &dave, caption - 2, 40, QRect(200, 260, 400, 2 * caption + 330)},
    };
    for (const Drag& drag : drags) {
        SCOPED_TRACE(drag.name);
        ASSERT_TRUE(dragBy(drag.view->mapToGlobal(QPoint(150, drag.y)), QPoint(0, drag.by)));
        EXPECT_TRUE(waitFor([&] { return stack->window()->geometry() == drag.after && tiled(stack); }))
            << stack->window()->geometry().x() << "," << stack->window()->geometry().y() << " "
            << stack->window()->width() << "x" << stack->window()->height() << " " << tiled(stack).message();
        EXPECT_EQ(stack->members(), (Vector<QWidget*>{&bob, &carol, &dave}));
        EXPECT_TRUE(bob.isCollapsed() && dave.isCollapsed() && !carol.isCollapsed());
        EXPECT_TRUE(waitFor([&] { return oneActiveMember(stack); })) << oneActiveMember(stack).message();
    }
    EXPECT_TRUE(drawnAs(stack->window(), QStringLiteral("chat_view_stack_taller_by_collapsed_edges"),
                        [&](const QImage& shot) { return shot.height() == 2 * caption + 330; }));
}

// A stack of two collapsed chats (the open one closed), sized by the window manager: taller, the active chat
// opens and takes the height; shorter, it gives it back down to its least height, and the window is never
// smaller than every caption and the open chat's least height. A click on the other caption then opens that
// chat with the stack inside the work area.
TEST_F(ChatViewStackTest, ACollapsedStackSizedByTheWindowManagerOpensItsActiveMemberAndStaysTiled) {
    WindowStack* stack = twoCollapsedLeftByEscape();
    ChatView& bob = *views[0];
    ChatView& carol = *views[1];
    ASSERT_TRUE(waitFor([&] { return oneActiveMember(stack); })) << oneActiveMember(stack).message();
    ASSERT_EQ(stack->activeWindow(), &carol);
    QWidget* window = stack->window();
    const int caption = ChatView::kCollapsedHeight;

    struct Step {
        const char* name;
        QSize asked;
        QSize size;  ///< what the window has then
        int carol;   ///< Carol's height, open
    };
    const Step steps[] = {
        {"taller", {365, 590}, {365, 590}, 590 - caption},
        {"shorter", {365, 300}, {365, 300}, 300 - caption},
        {"shorter_than_its_least_height", {365, 100}, {365, caption + ChatView::kMinHeight}, ChatView::kMinHeight},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(askSize(window, step.asked));
        EXPECT_TRUE(waitFor([&] { return window->size() == step.size && tiled(stack); }))
            << window->width() << "x" << window->height() << ": " << tiled(stack).message();
        EXPECT_TRUE(bob.isCollapsed());
        EXPECT_FALSE(carol.isCollapsed());
        EXPECT_EQ(carol.height(), step.carol);
        EXPECT_EQ(window->minimumHeight(), caption + ChatView::kMinHeight);
        EXPECT_TRUE(oneActiveMember(stack)) << oneActiveMember(stack).message();
        // Carol's input box is drawn at the window's bottom, not left where it was.
        EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_collapsed_stack_sized_") + step.name,
                            [&](const QImage& shot) {
                                return shot.size() == step.size &&
                                       shot.pixelColor(200, step.size.height() - 8) != QColor(Qt::black);
                            }));
    }

    ASSERT_TRUE(testsupport::clickAt(bob.caption()->mapToGlobal(QPoint(60, 12))));
    ASSERT_TRUE(waitFor([&] { return !bob.isCollapsed() && tiled(stack); })) << tiled(stack).message();
    EXPECT_EQ(stack->activeWindow(), &bob);
    EXPECT_TRUE(waitFor([&] { return oneActiveMember(stack) && bob.inputEdit()->hasFocus(); }))
        << oneActiveMember(stack).message();
    const QRect work = window->screen()->availableGeometry();
    EXPECT_TRUE(work.contains(window->geometry())) << window->y() << "+" << window->height();
    EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_collapsed_stack_clicked_open"),
                        [&](const QImage& shot) { return shot.size() == window->size(); }));
}

// Three open chats: the window manager cannot size their stack smaller than their least heights, and every
// caption stays in the window.
TEST_F(ChatViewStackTest, ThreeOpenMembersKeepEveryCaptionInTheWindow) {
    WindowStack* stack = stackOf({{"Bob", 200}, {"Carol", 200}, {"Dave", 200}});
    views[2]->activate();
    ASSERT_TRUE(waitFor([&] { return views[2]->isActive(); }));
    QWidget* window = stack->window();
    const int least = 3 * ChatView::kMinHeight;
    EXPECT_EQ(window->minimumHeight(), least);
    for (const int asked : {300, 100}) {
        SCOPED_TRACE(asked);
        ASSERT_TRUE(askSize(window, QSize(400, asked)));
        EXPECT_TRUE(waitFor([&] { return window->height() == least && tiled(stack); }))
            << window->height() << ": " << tiled(stack).message();
        for (const auto& view : views) {
            EXPECT_LE(view->y() + ChatView::kCollapsedHeight, window->height()) << view->contact()->name.toUtf8();
        }
    }
    EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_three_open_at_least_height"),
                        [&](const QImage& shot) { return shot.height() == least; }));
}

// A room's least width follows its occupant list at once, both ways: the list dragged wider raises the stack
// window's minimum (the window manager's resize stops there), dragged narrower lowers it (the window can be
// made as narrow as the room's new least width).
TEST_F(ChatViewStackTest, TheStackWindowsLeastWidthFollowsTheOccupantListBothWays) {
    ChatView& room = make("talk", QRect(200, 120, 500, 300), true);
    QWidget* window = shownAlone(room)->window();
    ASSERT_EQ(window->minimumWidth(), ChatView::kRoomListWidth + 175);
    const auto splitter = [&] {
        const Rect place = room.currentLayout().splitter;
        return room.mapToGlobal(QPoint((place.left + place.right) / 2, (place.top + place.bottom) / 2));
    };

    ASSERT_TRUE(dragBy(splitter(), QPoint(-100, 0)));
    ASSERT_EQ(room.occupantListWidth(), ChatView::kRoomListWidth + 100);
    const int wide = ChatView::kRoomListWidth + 100 + 175;
    EXPECT_TRUE(waitFor([&] { return window->minimumWidth() == wide; })) << window->minimumWidth();
    EXPECT_EQ(window->width(), 500) << "widening the list within the window resizes nothing";
    ASSERT_TRUE(askSize(window, QSize(355, window->height())));
    EXPECT_TRUE(waitFor([&] { return window->width() == wide && room.width() == wide; })) << window->width();
    EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_room_list_widened_window_at_least"),
                        [&](const QImage& shot) { return shot.width() == wide; }));

    ASSERT_TRUE(dragBy(splitter(), QPoint(120, 0)));
    ASSERT_EQ(room.occupantListWidth(), 160);
    const int narrow = 160 + 175;
    EXPECT_TRUE(waitFor([&] { return window->minimumWidth() == narrow; })) << window->minimumWidth();
    ASSERT_TRUE(askSize(window, QSize(300, window->height())));
    EXPECT_TRUE(waitFor([&] { return window->width() == narrow && room.width() == narrow; })) << window->width();
    EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_room_list_narrowed_window_at_least"),
                        [&](const QImage& shot) { return shot.width() == narrow; }));
}

// A room's occupant card shows while the room is the active window of its stack; a click on the occupant
// (the first of a double click) opens his chat in the stack, active, and the fit for it collapses the room
// (the two are too tall for the work area, however far the stack moves up):
// the card goes with the room's turn in front, though its row is still chosen and the stack's window is still
// the active one.
TEST_F(ChatViewStackTest, TheOccupantsCardGoesWhenHisChatOpensAndTheRoomCollapses) {
    selectLanguage(u"en");  // the occupant row's presence text
    ChatView& room = makeRoomWithBob(QRect(700, 60, 420, 800));
    WindowStack* stack = shownAlone(room);
    ContactList* list = occupants(room);
    room.activate();
    ASSERT_TRUE(waitFor([&] { return room.isActive() && stack->window()->isActiveWindow(); }));
    ChatView* opened = nullptr;
    log.onCommand = [&](RosterElement* contact, int) {
        // As the controller opens an occupant's chat: at the stack's bottom, activated, the stack fitted.
        if (opened != nullptr || contact != bob.get()) {
            return;
        }
        opened = &make("bob", QRect(700, 860, 420, 280));
        opened->joinCurrentStack();
        opened->stackChanged();
        opened->activate();
        opened->showNoActivate();
        opened->fitStack();
    };

    // The pointer rests on bob's row until his card shows, then clicks him.
    const QPoint row = list->mapToGlobal(QPoint(60, 20));
    ASSERT_TRUE(testsupport::movePointer(row));
    ASSERT_TRUE(waitFor([&] { return list->hoverCard() != nullptr && list->hoverCard()->isVisible(); }));
    HoverCard* card = list->hoverCard();
    ASSERT_TRUE(testsupport::clickAt(row));
    ASSERT_TRUE(waitFor([&] { return opened != nullptr && opened->isActive(); }))
        << (opened == nullptr ? "no chat opened" : oneActiveMember(stack).message());
    EXPECT_TRUE(room.isCollapsed());
    EXPECT_TRUE(stack->window()->isActiveWindow());
    EXPECT_FALSE(card->isVisible());
    list->onTimer(ContactList::kHideCardTimer);  // the card's own check does not bring it back
    EXPECT_FALSE(card->isVisible());
    EXPECT_TRUE(oneActiveMember(stack)) << oneActiveMember(stack).message();
    EXPECT_TRUE(drawnAs(stack->window(), QStringLiteral("chat_view_stack_occupants_chat_opened"),
                        [](const QImage& shot) { return shot.height() == ChatView::kCollapsedHeight + 280; }));
}

// A chat at the work area's right edge, joined by a room wider than it: the stack widens to the room's least
// width toward the left, where there is room, and keeps its right edge in the work area.
TEST_F(ChatViewStackTest, AStackWideningAtTheWorkAreasRightEdgeGrowsToTheLeft) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const int right = work.x() + work.width();
    ChatView& chat = make("Alice", QRect(right - 300, 100, 300, 240));
    QWidget* window = shownAlone(chat)->window();
    ChatView& room = make("talk", QRect(right - 300, 340, 300, 220), true);
    room.joinCurrentStack();
    room.stackChanged();
    room.showNoActivate();
    const int least = ChatView::kRoomListWidth + 175;
    EXPECT_TRUE(waitFor([&] { return window->geometry() == QRect(right - least, 100, least, 460); }))
        << window->x() << "," << window->y() << " " << window->width() << "x" << window->height();
    EXPECT_EQ(chat.geometry(), QRect(0, 0, least, 240));
    EXPECT_EQ(room.geometry(), QRect(0, 240, least, 220));
    EXPECT_TRUE(drawnAs(window, QStringLiteral("chat_view_stack_widened_to_the_left"),
                        [&](const QImage& shot) { return shot.width() == least; }));
}

// The window manager sizes a chat window's stack as one window (xdotool as a user would, then a maximise):
// the chat window inside takes the whole of it, its parts placed for the new size with the same edges.
TEST_F(ChatViewStackTest, AResizeByTheWindowManagerReachesTheChatWindowInTheStack) {
    ChatView& chat = make("Alice", QRect(200, 120, 400, 280));
    WindowStack* stack = shownAlone(chat);
    QWidget* window = stack->window();
    ASSERT_TRUE(window->windowHandle()->isExposed());
    ASSERT_EQ(chat.size(), QSize(400, 280));
    const auto edges = [&] {
        const QRect page = chat.page()->geometry();
        const QRect input = chat.inputEdit()->geometry();
        return std::vector<int>{chat.width() - page.right(), chat.height() - input.bottom(), page.left()};
    };
    const std::vector<int> before = edges();

    ASSERT_TRUE(askSize(window, QSize(560, 420)));
    ASSERT_TRUE(waitFor([&] { return window->size() == QSize(560, 420); }));
    EXPECT_EQ(chat.geometry(), QRect(0, 0, 560, 420));
    EXPECT_EQ(edges(), before);
    EXPECT_EQ(stack->bottom() - stack->top(), 420);
    QImage resized;
    EXPECT_TRUE(waitFor([&] {
        resized = testsupport::saveScreenshot(
            window, QStringLiteral("chat_view_stack_resized_by_the_window_manager"));
        // The bottom-right corner is the chat window's frame and grip, not what lies behind the window.
        return resized.size() == QSize(560, 420) &&
               resized.pixelColor(555, 300) != resized.pixelColor(0, 0) &&
               qRed(resized.pixel(559, 419)) == 0x96;
    }));

    window->showMaximized();
    const QRect work = window->screen()->availableGeometry();
    ASSERT_TRUE(waitFor([&] { return window->isMaximized() && window->size() == work.size(); }));
    EXPECT_EQ(chat.size(), work.size());
    EXPECT_EQ(edges(), before);
    window->showNormal();
    ASSERT_TRUE(waitFor([&] { return !window->isMaximized() && window->size() == QSize(560, 420); }));
    EXPECT_EQ(chat.size(), QSize(560, 420));
}

// A stack is as narrow as its widest member's least width allows (a room's occupant list makes that one
// wider than a chat's, the more so once the list is dragged wider): asked for less, by the window manager or
// by the top member's own new rectangle, the stack window takes that least width, and asked for a little more
// it takes what it was asked; either way every member spans the window's whole width, leaving no strip of
// the window's own background at the right.
TEST_F(ChatViewStackTest, EveryMemberSpansTheStackWindowAtItsLeastWidthAndJustAboveIt) {
    enum class Way { WindowManager, TopMember };
    struct Case {
        const char* name;
        int listWider;  ///< pixels the room's splitter is dragged to the left first
        Way way;
        int asked;
    };
    const Case cases[] = {
        {"asked_330_by_the_window_manager", 0, Way::WindowManager, 330},
        {"asked_356_by_the_window_manager", 0, Way::WindowManager, 356},
        {"asked_365_by_the_window_manager", 0, Way::WindowManager, 365},
        {"asked_330_by_the_top_member", 0, Way::TopMember, 330},
        {"asked_356_by_the_top_member", 0, Way::TopMember, 356},
        {"asked_365_by_the_top_member", 0, Way::TopMember, 365},
        // Between the least width before the drag and the one after it.
        {"asked_370_by_the_window_manager_after_widening_the_occupant_list", 40, Way::WindowManager, 370},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatView& chat = make("Alice", QRect(200, 120, 420, 240));
        chat.startStack();
        chat.stackChanged();
        ChatView& room = make("talk", QRect(200, 360, 420, 220), true);
        room.joinCurrentStack();
        room.stackChanged();
        chat.showNoActivate();
        room.showNoActivate();
        WindowStack* stack = WindowStack::find(&chat);
        QWidget* window = stack->window();
        ASSERT_TRUE(waitFor([&] { return window->isVisible() && window->windowHandle()->isExposed(); }));
        ASSERT_EQ(chat.minimumWidth(), ChatView::kMinWidth);
        ASSERT_EQ(room.minimumWidth(), ChatView::kRoomListWidth + 175);
        const int pageGap = chat.width() - chat.page()->geometry().right();

        if (c.listWider > 0) {
            const Rect splitter = room.currentLayout().splitter;
            const QPoint grab = room.mapToGlobal(
                QPoint((splitter.left + splitter.right) / 2, (splitter.top + splitter.bottom) / 2));
            ASSERT_TRUE(testsupport::movePointer(grab));
            ASSERT_TRUE(testsupport::pressButton());
            ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }));
            ASSERT_TRUE(testsupport::movePointer(grab - QPoint(c.listWider / 2, 0)));
            ASSERT_TRUE(testsupport::movePointer(grab - QPoint(c.listWider, 0)));
            ASSERT_TRUE(testsupport::releaseButton());
            ASSERT_TRUE(waitFor([&] {
                return room.minimumWidth() == ChatView::kRoomListWidth + c.listWider + 175 &&
                       QGuiApplication::mouseButtons() == Qt::NoButton;
            })) << room.minimumWidth();
            ASSERT_EQ(window->width(), 420) << "the list is widened within the window";
        }
        const int least = room.minimumWidth();
        if (c.way == Way::WindowManager) {
            ASSERT_TRUE(askSize(window, QSize(c.asked, window->height())));
        } else {
            const QRect place = chat.geometry().translated(window->pos());
            chat.setWindowRect(Rect{place.left(), place.top(), place.left() + c.asked, place.bottom() + 1});
        }
        const int expected = std::max(c.asked, least);
        const auto spans = [&] {
            return window->width() == expected && chat.geometry() == QRect(0, 0, expected, 240) &&
                   room.geometry() == QRect(0, 240, expected, 220);
        };
        EXPECT_TRUE(waitFor(spans)) << "window " << window->width() << "x" << window->height() << ", members "
                                    << chat.width() << "x" << chat.height() << " and " << room.width() << "x"
                                    << room.height() << " at " << room.y() << ", expected " << expected;
        EXPECT_EQ(chat.width() - chat.page()->geometry().right(), pageGap) << "the page follows its window";

        // The right column of both members' bodies is their frame's edge, not the window behind them.
        const QString name = QStringLiteral("chat_view_stack_") + QString::fromUtf8(c.name);
        int strip = -1;
        const bool filled = waitFor([&] {
            window->repaint();
            const QImage shot = testsupport::saveScreenshot(window, name);
            if (shot.size() != QSize(expected, 460)) {
                return false;
            }
            strip = 0;
            for (const ChatView* member : {&chat, &room}) {
                for (int y = member->y() + 40; y < member->y() + member->height(); ++y) {
                    strip += shot.pixelColor(expected - 1, y) != QColor(0x969696) ? 1 : 0;
                }
            }
            return strip == 0;
        });
        EXPECT_TRUE(filled) << strip << " rows of the right column are not a member's edge";
        EXPECT_TRUE(spans());
        closeAll();
    }
}

// A room window whose occupant list has a row chosen shows that occupant's card while the window is active;
// torn off its stack by its caption, the window takes nothing of the card along: the card goes, though the
// row is still chosen and the torn window is the active one (which alone kept the card before).
TEST_F(ChatViewStackTest, TearingARoomOffItsStackTakesTheOccupantsCardAway) {
    selectLanguage(u"en");  // the occupant row's presence text
    ChatView& first = make("Alice", QRect(700, 120, 420, 260));
    first.startStack();
    first.stackChanged();
    ChatView& second = makeRoomWithBob(QRect(700, 380, 420, 280));
    second.joinCurrentStack();
    second.stackChanged();
    first.showNoActivate();
    second.showNoActivate();
    WindowStack* stack = WindowStack::find(&first);
    ASSERT_TRUE(waitFor(
        [&] { return stack->window()->isVisible() && stack->window()->windowHandle()->isExposed(); }));
    ContactList* occupants = this->occupants(second);
    ASSERT_NE(occupants, nullptr);
    second.activate();
    ASSERT_TRUE(waitFor([&] { return second.isActive() && stack->window()->isActiveWindow(); }));
    occupants->setSelection(0);  // as the arrow keys choose a row
    ASSERT_TRUE(
        waitFor([&] { return occupants->hoverCard() != nullptr && occupants->hoverCard()->isVisible(); }));
    HoverCard* card = occupants->hoverCard();

    // The lower member's caption, pressed and pulled well away from the stack.
    const QPoint caption = second.mapToGlobal(QPoint(100, 10));
    ASSERT_TRUE(testsupport::movePointer(caption));
    ASSERT_TRUE(testsupport::pressButton());
    ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }));
    for (int i = 1; i <= 8; ++i) {
        ASSERT_TRUE(testsupport::movePointer(caption + QPoint(-40 * i, 15 * i)));
    }
    ASSERT_TRUE(testsupport::releaseButton());
    ASSERT_TRUE(waitFor([&] { return WindowStack::find(&second) != stack; }));
    WindowStack* torn = WindowStack::find(&second);
    ASSERT_TRUE(waitFor(
        [&] { return QGuiApplication::mouseButtons() == Qt::NoButton && torn->window()->isActiveWindow(); }));
    EXPECT_EQ(occupants->selection(), 0);
    EXPECT_FALSE(card->isVisible());
    occupants->onTimer(ContactList::kHideCardTimer);  // the card's own check does not bring it back
    EXPECT_FALSE(card->isVisible());
    EXPECT_FALSE(testsupport::saveScreenshot(torn->window(), QStringLiteral("chat_view_stack_room_torn_off"))
                     .isNull());
}

}  // namespace
}  // namespace quorvalen

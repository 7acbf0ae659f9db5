// Where the controller places a chat window it opens, with real chat windows under openbox: beside a stack
// dragged low on the screen, from a saved place near the work area's right edge at a room's least width and
// from one flush with its edges, and in a stack that must widen for a room beside the main window. Each is on
// the work area as the program places it, not only once the window manager has pushed it back.
#include "ChatStacksOnScreen.h"

namespace quorvalen {
namespace {

using testsupport::waitFor;
using namespace stacktest;

class ChatStackPlacementTest : public ChatStacksOnScreen {
protected:
    static std::string place(const QRect& g) {
        return std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
               std::to_string(g.height());
    }
};

// Bob and Dave collapsed in a stack dragged down to the work area's bottom; Carol opened from the contact
// list (activated): her chat goes beside the low stack, and up, so that all of it is on the work area.
TEST_F(ChatStackPlacementTest, AChatOpenedFromTheContactListBesideALowStackIsOnTheWorkArea) {
    placeMainWindow(QRect(1000, 40, 260, 700));
    chats->showChatView(contact(u"bob@example.org"), true);
    chats->showChatView(contact(u"dave@example.org"), true);
    ChatView* bob = view(u"bob@example.org");
    ChatView* dave = view(u"dave@example.org");
    WindowStack* low = WindowStack::find(bob);
    ASSERT_EQ(low->members(), (Vector<QWidget*>{bob, dave}));
    ASSERT_TRUE(waitFor([&] { return low->window()->windowHandle()->isExposed() && dave->isActive(); }));
    bob->collapse();
    dave->collapse();
    low->layout();
    const int workBottom = work.y() + work.height();
    ASSERT_TRUE(dragBy(onCaption(*bob), QPoint(0, workBottom - 5 - low->bottom())));
    ASSERT_TRUE(waitFor([&] { return low->bottom() == workBottom - 5; }));

    chats->showChatView(contact(u"carol@example.org"), true);
    ChatView* carol = view(u"carol@example.org");
    WindowStack* stack = WindowStack::find(carol);
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(work.contains(stack->window()->geometry())) << "placed at " << place(stack->window()->geometry());
    EXPECT_TRUE(waitFor([&] {
        return carol->isActive() && carol->inputEdit()->isVisible() && work.contains(stack->window()->geometry()) &&
               stack->window()->geometry() == stack->window()->windowHandle()->geometry();
    })) << place(stack->window()->geometry());
    EXPECT_TRUE(work.contains(screenGeometry(*carol->inputEdit())));
    EXPECT_FALSE(stack->window()->geometry().intersects(mainStandIn->frameGeometry()));
    EXPECT_TRUE(tiled(stack)) << tiled(stack).message();
    EXPECT_TRUE(drawnAs(carol->window(), QStringLiteral("chat_stack_placed_beside_a_low_stack"),
                        [&](const QImage& shot) { return shot.height() == carol->height(); }));
}

// A room whose saved place (a chat's, 240 pixels wide) ends 10 pixels short of the work area's right edge:
// at the room's least width it would reach past that edge, so it opens where a chat with no saved place
// does (the default place, no narrower than the room's least width), on the work area.
TEST_F(ChatStackPlacementTest, ARoomSavedNearTheRightEdgeOpensOnTheWorkArea) {
    placeMainWindow(QRect(40, 40, 260, 700));
    const int right = work.x() + work.width();
    settings.chatWindowRect = WindowRect{right - 250, 100, right - 10, 400};
    chats->showChatView(contact(u"talk@conference.example.org"), true);
    ChatView* room = view(u"talk@conference.example.org");
    WindowStack* stack = WindowStack::find(room);
    ASSERT_NE(stack, nullptr);
    const int least = room->minimumWidth();
    ASSERT_GT(least, 240);
    const QRect placed = stack->window()->geometry();
    EXPECT_TRUE(work.contains(placed)) << "placed at " << place(placed);
    EXPECT_EQ(placed, QRect((work.width() - ChatWindows::kDefaultWidth) / 2, 40, ChatWindows::kDefaultWidth,
                            ChatWindows::kDefaultHeight))
        << place(placed);
    EXPECT_TRUE(waitFor([&] {
        return room->isActive() && stack->window()->geometry() == stack->window()->windowHandle()->geometry();
    }));
    EXPECT_EQ(stack->window()->geometry(), placed);
    EXPECT_TRUE(drawnAs(stack->window(), QStringLiteral("chat_stack_room_saved_near_the_right_edge"),
                        [&](const QImage& shot) { return shot.width() == placed.width(); }));
}

// A room saved flush with the work area's right and bottom edges, wider than its least width: the place is
// on the work area (its right and bottom edges lie just past its last pixels, as the work area's do), so the
// room opens there, and the window manager leaves it there.
TEST_F(ChatStackPlacementTest, ARoomSavedFlushWithTheWorkAreasEdgesOpensThere) {
    placeMainWindow(QRect(40, 40, 260, 700));
    const int right = work.x() + work.width();
    const int bottom = work.y() + work.height();
    const QRect saved(right - 500, bottom - 300, 500, 300);
    settings.chatWindowRect = WindowRect{saved.x(), saved.y(), right, bottom};
    chats->showChatView(contact(u"talk@conference.example.org"), true);
    ChatView* room = view(u"talk@conference.example.org");
    WindowStack* stack = WindowStack::find(room);
    ASSERT_NE(stack, nullptr);
    ASSERT_LT(room->minimumWidth(), saved.width());
    EXPECT_EQ(stack->window()->geometry(), saved) << place(stack->window()->geometry());
    EXPECT_TRUE(waitFor([&] {
        return room->isActive() && stack->window()->geometry() == stack->window()->windowHandle()->geometry();
    }));
    EXPECT_EQ(stack->window()->geometry(), saved) << place(stack->window()->geometry());
    const QString name = QStringLiteral("chat_stack_room_saved_flush_with_the_work_areas_edges");
    EXPECT_TRUE(
        drawnAs(stack->window(), name, [&](const QImage& shot) { return shot.size() == saved.size(); }));
}

// Bob's chat saved flush left of the main window, 300 pixels wide; the room joins his stack, which must
// widen to the room's least width: it grows to the left, where there is room, and covers nothing of the main
// window.
TEST_F(ChatStackPlacementTest, AStackWideningForARoomBesideTheMainWindowGrowsAwayFromIt) {
    const QRect mainPlace(510, 60, 300, 600);
    placeMainWindow(mainPlace);
    settings.chatWindowRect = WindowRect{210, 100, 510, 380};
    chats->showChatView(contact(u"bob@example.org"), false);
    ChatView* bob = view(u"bob@example.org");
    WindowStack* stack = WindowStack::find(bob);
    ASSERT_EQ(stack->window()->geometry(), QRect(210, 100, 300, 280));

    chats->showChatView(contact(u"talk@conference.example.org"), false);
    ChatView* room = view(u"talk@conference.example.org");
    ASSERT_EQ(WindowStack::find(room), stack) << "the room joins Bob's stack";
    const int least = room->minimumWidth();
    EXPECT_EQ(stack->window()->geometry(), QRect(510 - least, 100, least, 280 + 280))
        << place(stack->window()->geometry());
    EXPECT_TRUE(waitFor([&] {
        return room->isVisible() && stack->window()->geometry() == stack->window()->windowHandle()->geometry();
    }));
    EXPECT_FALSE(stack->window()->geometry().intersects(mainPlace)) << place(stack->window()->geometry());
    EXPECT_TRUE(tiled(stack)) << tiled(stack).message();
    EXPECT_TRUE(drawnAs(stack->window(), QStringLiteral("chat_stack_widened_away_from_the_main_window"),
                        [&](const QImage& shot) { return shot.width() == least; }));
}

// Bob's chat at a place of 300 x 280, his stack then maximized by the window manager: the place kept for new
// chats (saved a second after the window last moved or changed its size) stays the normal window's, and
// Carol's chat, opened by a line of hers while the maximized stack is on the screen, opens there, 300 pixels
// wide, not as wide as the screen. Given back from the maximize, Bob's stack is where it was.
TEST_F(ChatStackPlacementTest, TheKeptPlaceIsTheNormalWindowsWhileAStackIsMaximized) {
    placeMainWindow(QRect(1000, 40, 260, 700));
    settings.chatWindowRect = WindowRect{200, 100, 500, 380};
    chats->showChatView(contact(u"bob@example.org"), true);
    ChatView* bob = view(u"bob@example.org");
    WindowStack* stack = WindowStack::find(bob);
    QWidget* window = stack->window();
    ASSERT_TRUE(waitFor([&] { return window->windowHandle()->isExposed() && bob->isActive(); }));
    ASSERT_EQ(window->geometry(), QRect(200, 100, 300, 280));
    window->showMaximized();
    ASSERT_TRUE(waitFor([&] { return window->isMaximized() && window->geometry() == work && tiled(stack); }))
        << place(window->geometry());
    // Saved again once the maximize's moves are a second old; a save of the maximized window would be
    // as wide as the work area.
    settings.chatWindowRect = WindowRect{};
    ASSERT_TRUE(waitFor([&] { return !Rect{settings.chatWindowRect.left, settings.chatWindowRect.top,
                                           settings.chatWindowRect.right, settings.chatWindowRect.bottom}
                                          .isEmpty(); }));
    EXPECT_EQ(settings.chatWindowRect, (WindowRect{200, 100, 500, 380}));

    // No stack receives new chats (as once the one that did was minimized by a title's button): Carol's
    // chat opens at the kept place.
    WindowStack::setCurrent(nullptr);
    chats->showChatView(contact(u"carol@example.org"), false);
    ChatView* carol = view(u"carol@example.org");
    WindowStack* carols = WindowStack::find(carol);
    ASSERT_NE(carols, stack);
    EXPECT_TRUE(waitFor([&] { return carol->isVisible() && carols->window()->width() == 300; }))
        << place(carols->window()->geometry());
    EXPECT_TRUE(work.contains(carols->window()->geometry())) << place(carols->window()->geometry());

    window->showNormal();
    EXPECT_TRUE(waitFor([&] { return !window->isMaximized() && window->geometry() == QRect(200, 100, 300, 280); }))
        << place(window->geometry());
    EXPECT_TRUE(drawnAs(carol->window(), QStringLiteral("chat_stack_opened_beside_a_maximized_stack"),
                        [&](const QImage& shot) { return shot.width() == 300; }));
}

}  // namespace
}  // namespace quorvalen

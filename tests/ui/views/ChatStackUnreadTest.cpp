// What the controller hears when a stack hands the active role on, with real chat windows under openbox:
// the chat above one torn off its stack keeps its unread mark and its flashing until the user turns to it.
#include "ChatStacksOnScreen.h"

#include <algorithm>

namespace quorvalen {
namespace {

using testsupport::waitFor;
using namespace stacktest;

class ChatStackUnreadTest : public ChatStacksOnScreen {};

// Bob's chat marked unread and flashing for a line of his, Carol's open below it, active and holding the
// keys: Carol torn off by her title. Bob takes the role in the stack left behind, which the user did not
// pick, so his mark and his flashing stay; a click on his title, turning the user to him, ends both.
TEST_F(ChatStackUnreadTest, TearingOffTheActiveChatLeavesTheChatAboveUnreadUntilTheUserTurnsToIt) {
    placeMainWindow(QRect(1000, 40, 260, 700));
    RosterElement* bob = contact(u"bob@example.org");
    chats->showChatView(bob, true);
    chats->showChatView(contact(u"carol@example.org"), true);
    ChatView* bobView = view(u"bob@example.org");
    ChatView* carolView = view(u"carol@example.org");
    WindowStack* stack = WindowStack::find(carolView);
    ASSERT_EQ(stack->members(), (Vector<QWidget*>{bobView, carolView}));
    ASSERT_TRUE(waitFor([&] { return carolView->isActive() && carolView->inputEdit()->hasFocus(); }));
    chats->onMessage(u"bob@example.org", u"are you there?");
    ASSERT_TRUE(bobView->isFlashing());
    bob->unread = true;  // as a line that came while the stack was covered marked it
    activations.clear();

    ASSERT_TRUE(dragBy(onCaption(*carolView), QPoint(-300, 200)));
    ASSERT_TRUE(waitFor([&] { return WindowStack::find(carolView) != stack && carolView->isActive(); }));
    EXPECT_EQ(stack->activeWindow(), bobView);
    EXPECT_TRUE(bob->unread);
    EXPECT_TRUE(bobView->isFlashing());
    EXPECT_EQ(std::count(activations.begin(), activations.end(), "Bob"), 0);
    EXPECT_TRUE(drawnAs(stack->window(), QStringLiteral("chat_stack_unread_chat_above_a_torn_off_one"),
                        [&](const QImage& shot) { return shot.height() == bobView->height(); }));

    // The click goes where the server has the windows: Carol's, just torn off, may still be on its way.
    ASSERT_TRUE(waitFor(stacksSettledOnServer));
    ASSERT_TRUE(testsupport::clickAt(onCaption(*bobView)));
    EXPECT_TRUE(waitFor([&] { return bobView->isActive() && !bob->unread && !bobView->isFlashing(); }));
    EXPECT_FALSE(bobView->isCollapsed()) << "the click that turned the user to the window only activated it";
}

// Bob's chat opened from the contact list, closed by Escape, and opened from the contact list again: it comes
// back in a stack of its own, active and with the keys (its new stack's window asked for the activation before
// it was on the screen, which came to nothing, and what the user typed went to the main window).
TEST_F(ChatStackUnreadTest, AChatClosedAndOpenedAgainFromTheContactListTakesTheKeys) {
    placeMainWindow(QRect(1000, 40, 260, 700));
    RosterElement* bob = contact(u"bob@example.org");
    for (const char* time : {"first", "again"}) {
        SCOPED_TRACE(time);
        // The user clicks Bob in the main window's list, which opens his chat.
        ASSERT_TRUE(testsupport::clickAt(mainStandIn->geometry().center()));
        ASSERT_TRUE(waitFor([&] { return mainStandIn->isActiveWindow(); }));
        chats->showChatView(bob, true);
        ChatView* bobView = view(u"bob@example.org");
        ASSERT_TRUE(waitFor([&] { return bobView->isActive() && bobView->inputEdit()->hasFocus(); }))
            << "the active window: "
            << (QApplication::activeWindow() != nullptr ? QApplication::activeWindow()->objectName().toStdString()
                                                        : "none");
        ASSERT_TRUE(testsupport::xdotool({"type", "hi"}));
        EXPECT_TRUE(waitFor([&] { return bobView->inputEdit()->toPlainText() == QStringLiteral("hi"); }));
        EXPECT_TRUE(drawnAs(WindowStack::find(bobView)->window(),
                            QStringLiteral("chat_stack_opened_from_the_list_") + time,
                            [&](const QImage& shot) { return shot.height() == bobView->height(); }));
        bobView->inputEdit()->clear();
        ASSERT_TRUE(testsupport::xdotool({"key", "Escape"}));
        ASSERT_TRUE(waitFor([&] { return !bobView->isInStack(); }));
    }
}

}  // namespace
}  // namespace quorvalen

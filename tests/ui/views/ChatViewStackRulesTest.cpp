// Chat windows in window stacks on Qt's offscreen screen (800 x 600 at (100, 50), its whole area the work
// area), their timers on a clock the test moves: the dock band, dragging lower members and whole stacks,
// docking and merging, collapsing by caption clicks, and saving the place of new chat windows.
#include "support/QtWait.h"
#include "support/Screenshots.h"

#include "app/ChatFakes.h"
#include "data/Settings.h"
#include "ui/toolkit/Caption.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/ManualTimerSource.h"
#include "ui/toolkit/WindowStack.h"
#include "ui/views/ChatView.h"
#include "ui/views/StackDrag.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

using testsupport::waitFor;

TEST(StackDragTest, AStackDocksAWindowWhoseTopComesWithin15PixelsOfItsBottomOverTheMiddleHalf) {
    // The dragged window: 400 wide at (100, 400); the middle half of its width is [200, 400).
    const Rect window{100, 400, 500, 680};
    struct Case {
        const char* name;
        QRect stack;  // the other stack, its bottom edge = y + height
        int dx;
        int dy;
        bool docks;
    };
    const Case cases[] = {
        {"top 15 below the bottom", QRect(100, 100, 300, 200), 0, -85, true},
        {"top 16 below", QRect(100, 100, 300, 200), 0, -84, false},
        {"top 14 above", QRect(100, 100, 300, 200), 0, -114, true},
        {"top 15 above", QRect(100, 100, 300, 200), 0, -115, false},
        {"ends where the middle half starts", QRect(0, 100, 200, 200), 0, -100, false},
        {"one pixel into the middle half", QRect(0, 100, 201, 200), 0, -100, true},
        {"starts at its last pixel", QRect(399, 100, 300, 200), 0, -100, true},
        {"starts past its end", QRect(401, 100, 300, 200), 0, -100, false},
        {"wider on both sides", QRect(0, 100, 900, 200), 0, -100, true},
        {"reached by the sideways drag", QRect(700, 100, 300, 200), 400, -100, true},
        {"left behind by the sideways drag", QRect(100, 100, 300, 200), 300, -100, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowStack::reachesProbe(c.stack, dockProbe(window, c.dx, c.dy).toQRect()), c.docks)
            << c.name;
    }
}

QPoint topLeft(const WindowStack* stack) {
    return QPoint(stack->left(), stack->top());
}

/// Chat windows docked into stacks on the fake screen, their timers on the test's clock, the place they
/// save going to settings of the test's own.
class ChatViewStackRulesTest : public ::testing::Test {
protected:
    ChatViewStackRulesTest() : source(new ManualTimerSource), timers(std::unique_ptr<TimerSource>(source)) {}

    void TearDown() override {
        views.clear();
        for (WindowStack* stack : WindowStack::all()) {
            WindowStack::destroy(stack);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ChatView& make(const char* name, int height) {
        RosterElementContainer contact(new RosterElement);
        contact->jid = String(name) + String("@example.org");
        contact->name = name;
        contact->show = 1;
        contact->statusText = "Writing from the train";  // the second line of a collapsed caption
        ChatViewServices services;
        services.timers = &timers;
        services.settings = &settings;
        services.saveSettings = [this] {
            saved.push_back(settings.chatWindowRect);
            return 0;
        };
        views.push_back(std::make_unique<ChatView>(contact, &listener, std::move(services)));
        ChatView& view = *views.back();
        view.setWindowRect(Rect{0, 0, 300, height});
        return view;
    }

    /// A shown stack at (x, y), `width` wide, of windows of those heights, the first the current stack.
    WindowStack* stackAt(int x, int y, const std::vector<std::pair<const char*, int>>& windows,
                         int width = 300) {
        ChatView& first = make(windows.front().first, windows.front().second);
        first.setWindowRect(Rect{x, y, x + width, y + windows.front().second});
        first.startStack();
        WindowStack* stack = WindowStack::find(&first);
        for (auto it = windows.begin() + 1; it != windows.end(); ++it) {
            make(it->first, it->second).joinCurrentStack();
        }
        for (QWidget* member : stack->members()) {
            auto* view = static_cast<ChatView*>(member);
            view->stackChanged();
            view->showNoActivate();
        }
        int height = 0;
        for (const auto& window : windows) {
            height += window.second;
        }
        // The windows that joined are laid out a moment later.
        EXPECT_TRUE(waitFor([&] {
            return stack->window()->isVisible() && topLeft(stack) == QPoint(x, y) && stack->bottom() == y + height;
        }));
        return stack;
    }

    static ChatView* view(const WindowStack* stack, int index) {
        return static_cast<ChatView*>(stack->members()[static_cast<std::size_t>(index)]);
    }

    /// Every window is in exactly one stack: the one `find` names, which lists it once and holds it, and no
    /// other stack lists it.
    ::testing::AssertionResult eachInOneStack() const {
        for (const auto& v : views) {
            const WindowStack* home = WindowStack::find(v.get());
            int listed = 0;
            for (const WindowStack* stack : WindowStack::all()) {
                listed +=
                    static_cast<int>(std::count(stack->members().begin(), stack->members().end(), v.get()));
            }
            if (home == nullptr || listed != 1 || home->indexOf(v.get()) < 0 ||
                v->parentWidget() != home->window()) {
                return ::testing::AssertionFailure()
                       << v->contact()->name.toUtf8() << ": " << (home == nullptr ? "no stack" : "a stack")
                       << ", listed " << listed << " times";
            }
        }
        return ::testing::AssertionSuccess();
    }

    ManualTimerSource* source;  ///< owned by the registry
    CommonTimerRegistry timers;
    Settings settings;
    std::vector<WindowRect> saved;
    NullChatListener listener;
    std::vector<std::unique_ptr<ChatView>> views;
};

TEST_F(ChatViewStackRulesTest, ALowerMemberSticksWithinReachAndTearsOffWithTheMembersBelowBeyondIt) {
    struct Case {
        int dx;
        int dy;
        bool torn;
    };
    // 300 wide: three quarters are 225.
    const Case cases[] = {{3, -3, false},   {4, 0, false}, {0, 15, false}, {0, -15, false}, {225, 15, false},
                          {-225, 0, false}, {0, 16, true}, {0, -16, true}, {226, 0, true},  {-226, -4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        // On the work area (which a torn stack is put on whole), with room on both sides for the tear-offs.
        WindowStack* stack = stackAt(350, 60, {{"Alice", 190}, {"Bob", 190}, {"Carol", 190}});
        ChatView* alice = view(stack, 0);
        ChatView* bob = view(stack, 1);
        ChatView* carol = view(stack, 2);

        EXPECT_FALSE(bob->onCaptionDrag(c.dx, c.dy));
        if (!c.torn) {
            EXPECT_EQ(stack->members(), (Vector<QWidget*>{alice, bob, carol}));
            EXPECT_EQ(topLeft(stack), QPoint(350, 60));
        } else {
            WindowStack* torn = WindowStack::find(bob);
            ASSERT_NE(torn, stack);
            EXPECT_EQ(torn->members(), (Vector<QWidget*>{bob, carol}));
            EXPECT_EQ(stack->members(), (Vector<QWidget*>{alice}));
            EXPECT_EQ(topLeft(torn), QPoint(350 + c.dx, 250 + c.dy));
            EXPECT_EQ(WindowStack::current(), torn);
            EXPECT_EQ(torn->activeWindow(), bob);
            EXPECT_EQ(stack->activeWindow(), alice);
            EXPECT_EQ(carol->caption()->regionMode, Caption::RegionFlat);
        }
        EXPECT_TRUE(eachInOneStack());
        const bool moved = std::abs(c.dx) > 3 || std::abs(c.dy) > 3;
        EXPECT_EQ(bob->caption()->regionMode, moved ? Caption::RegionSkin : Caption::RegionFlat);

        // Released where nothing takes it in: a member that stayed looks like one again, and nothing
        // collapses.
        bob->onCaptionClick();
        EXPECT_EQ(bob->caption()->regionMode, c.torn ? Caption::RegionSkin : Caption::RegionFlat);
        EXPECT_FALSE(bob->isCollapsed());
        TearDown();
    }
}

TEST_F(ChatViewStackRulesTest, AStackDraggedByItsTopMemberIsHeldAtTheWorkAreasEdgesAndNeverAboveIt) {
    // The work area is [100, 900) x [50, 650); the stack is 300 x 200 at (300, 200).
    struct Case {
        const char* name;
        int dx;
        int dy;
        QPoint place;
    };
    const Case cases[] = {
        {"20 past the left edge snaps back", -220, 0, QPoint(100, 200)},
        {"40 past it moves on", -240, 0, QPoint(60, 200)},
        {"20 past the right edge snaps back", 320, 0, QPoint(600, 200)},
        {"5 above the top stops at it", 0, -155, QPoint(300, 50)},
        {"far above the top stops at it", 30, -400, QPoint(330, 50)},
        {"20 below the bottom snaps back", 0, 270, QPoint(300, 450)},
        {"50 below the bottom moves on", 0, 300, QPoint(300, 500)},
        {"inside it moves freely", -50, 40, QPoint(250, 240)},
    };
    WindowStack* stack = stackAt(300, 200, {{"Alice", 200}});
    ChatView* alice = view(stack, 0);
    for (const Case& c : cases) {
        stack->setBounds(300, 200, 600);
        stack->layout();
        EXPECT_FALSE(alice->onCaptionDrag(c.dx, c.dy)) << c.name;
        EXPECT_TRUE(waitFor([&] { return topLeft(stack) == c.place; }))
            << c.name << ": at " << stack->left() << "," << stack->top();
        EXPECT_EQ(alice->windowRect(),
                  (Rect{c.place.x(), c.place.y(), c.place.x() + 300, c.place.y() + 200}));
    }
    // Placed elsewhere by the program, the top member takes its stack along too.
    alice->setWindowRect(Rect{150, 100, 510, 300});
    EXPECT_EQ(topLeft(stack), QPoint(150, 100));
    EXPECT_EQ(stack->right() - stack->left(), 360);
}

TEST_F(ChatViewStackRulesTest, ATopMemberDraggedUnderAnotherStackDocksThereAndMergesIntoItOnRelease) {
    WindowStack* target = stackAt(100, 60, {{"Bob", 200}});  // bottom 260, span [100, 400)
    WindowStack* dragged = stackAt(500, 250, {{"Carol", 200}, {"Dave", 180}}, 360);
    ChatView* bob = view(target, 0);
    ChatView* carol = view(dragged, 0);
    ChatView* dave = view(dragged, 1);
    // Offscreen, a stack counts as uncovered while its window is the active one.
    target->window()->activateWindow();
    ASSERT_TRUE(waitFor([&] { return target->window()->isActiveWindow(); }));

    // Carol's top 10 below Bob's bottom, but her middle half [590, 770) beside his stack: it only moves.
    carol->onCaptionDrag(0, 20);
    EXPECT_TRUE(waitFor([&] { return topLeft(dragged) == QPoint(500, 270); }));
    // Sideways under him: her stack goes right under his and keeps its width.
    carol->onCaptionDrag(-300, 0);
    EXPECT_TRUE(waitFor([&] { return topLeft(dragged) == QPoint(100, 260); }))
        << dragged->left() << "," << dragged->top();
    EXPECT_EQ(dragged->right() - dragged->left(), 360);
    EXPECT_EQ(WindowStack::all().size(), 2u);

    carol->onCaptionClick();
    EXPECT_EQ(WindowStack::all(), (Vector<WindowStack*>{target}));
    EXPECT_EQ(target->members(), (Vector<QWidget*>{bob, carol, dave}));
    EXPECT_EQ(WindowStack::current(), target);
    EXPECT_EQ(target->activeWindow(), carol);
    EXPECT_TRUE(eachInOneStack());
    EXPECT_EQ(carol->caption()->regionMode, Caption::RegionFlat);
    EXPECT_FALSE(carol->caption()->resizable);
    EXPECT_FALSE(carol->isCollapsed()) << "the release ended a drag";
    EXPECT_EQ(target->bottom(), 60 + 200 + 200 + 180);
    EXPECT_EQ(carol->windowRect(), (Rect{100, 260, 400, 460})) << "at the width of the stack it joined";
    EXPECT_EQ(target->right() - target->left(), 300);

    // A stack never docks under itself: a drag that takes its top within reach of its own bottom (640) just
    // moves it.
    bob->onCaptionDrag(0, 575);
    EXPECT_TRUE(waitFor([&] { return topLeft(target) == QPoint(100, 635); }))
        << target->left() << "," << target->top();
    bob->onCaptionClick();
    EXPECT_EQ(WindowStack::all(), (Vector<WindowStack*>{target}));
    EXPECT_TRUE(eachInOneStack());
}

TEST_F(ChatViewStackRulesTest, TheFirstClickActivatesTheSecondCollapsesAndAClickOnTheCaptionExpandsAgain) {
    WindowStack* stack = stackAt(200, 60, {{"Alice", 250}, {"Bob", 220}});
    ChatView* alice = view(stack, 0);
    ChatView* bob = view(stack, 1);
    alice->activate();
    ASSERT_TRUE(waitFor([&] { return alice->isActive(); }));
    const auto click = [](ChatView* view) {
        QTest::mouseClick(view->caption(), Qt::LeftButton, {}, QPoint(60, 12));
    };

    click(bob);
    ASSERT_TRUE(waitFor([&] { return bob->isActive(); }));
    EXPECT_FALSE(bob->isCollapsed()) << "the first click only activates";
    EXPECT_EQ(stack->activeWindow(), bob);

    click(bob);
    ASSERT_TRUE(bob->isCollapsed());
    EXPECT_EQ(bob->height(), ChatView::kCollapsedHeight);
    EXPECT_EQ(bob->caption()->lineMode, Caption::TwoLines);
    EXPECT_TRUE(bob->inputEdit()->isHidden());
    EXPECT_EQ(bob->stackPreferredHeight(), 220);
    EXPECT_EQ(stack->bottom(), 60 + 250 + 35);
    // The role and the keys go to the open chat.
    EXPECT_TRUE(waitFor([&] { return alice->isActive() && alice->inputEdit()->hasFocus(); }));
    EXPECT_FALSE(bob->isActive());
    stack->window()->repaint();
    testsupport::saveScreenshot(stack->window(), QStringLiteral("chat_view_stack_lower_collapsed"));

    click(bob);
    EXPECT_FALSE(bob->isCollapsed());
    EXPECT_EQ(bob->height(), 220);
    EXPECT_EQ(bob->caption()->lineMode, Caption::OneLine);
    EXPECT_TRUE(bob->inputEdit()->hasFocus());
    EXPECT_EQ(stack->bottom(), 60 + 250 + 220);

    // A click that ends a drag collapses nothing, even a small one that moved nothing.
    bob->onCaptionDrag(2, 1);
    bob->onCaptionClick();
    EXPECT_FALSE(bob->isCollapsed());
    EXPECT_EQ(stack->members(), (Vector<QWidget*>{alice, bob}));
}

TEST_F(ChatViewStackRulesTest, AWindowShowingAVideoCallKeepsItsHeight) {
    WindowStack* stack = stackAt(200, 60, {{"Alice", 220}, {"Bob", 340}});
    ChatView* bob = view(stack, 1);
    bob->activate();
    ASSERT_TRUE(waitFor([&] { return bob->isActive(); }));
    bob->videoOutput()->show();  // as a video call of the contact shows it
    QTest::mouseClick(bob->caption(), Qt::LeftButton, {}, QPoint(60, 12));
    bob->collapse();  // the stack asks
    EXPECT_FALSE(bob->isCollapsed());
    EXPECT_EQ(bob->height(), 340);
    EXPECT_EQ(bob->stackMinimumHeight(), 340);

    bob->videoOutput()->hide();
    EXPECT_EQ(bob->stackMinimumHeight(), ChatView::kCollapsedHeight);
    bob->collapse();
    EXPECT_TRUE(bob->isCollapsed());
    stack->layout();
    EXPECT_EQ(stack->bottom(), 60 + 220 + 35);
    // Placed anew (the controller does so when it shows the window again), it opens expanded.
    bob->setWindowRect(Rect{0, 0, 300, 260});
    EXPECT_FALSE(bob->isCollapsed());
    EXPECT_FALSE(bob->inputEdit()->isHidden());
    EXPECT_EQ(bob->height(), 260);
}

TEST_F(ChatViewStackRulesTest, TheTopMembersPlaceIsSavedOnceASecondAfterTheLastMoveAtItsExpandedHeight) {
    WindowStack* stack = stackAt(200, 60, {{"Alice", 250}, {"Bob", 220}});
    ChatView* alice = view(stack, 0);
    ChatView* bob = view(stack, 1);
    alice->collapse();  // saved at its expanded height all the same
    stack->layout();
    source->advance(5000);
    saved.clear();

    alice->onCaptionDrag(40, 30);
    source->advance(600);
    alice->onCaptionDrag(10, 0);  // restarts the wait
    source->advance(999);
    EXPECT_TRUE(saved.empty());
    source->advance(1);
    EXPECT_EQ(saved, (std::vector<WindowRect>{{250, 90, 550, 340}}));
    EXPECT_EQ(settings.chatWindowRect, (WindowRect{250, 90, 550, 340}));
    source->advance(5000);
    EXPECT_EQ(saved.size(), 1u) << "saved once";

    // There and back again: the place did not change, nothing is written.
    alice->onCaptionDrag(-40, 0);
    alice->onCaptionDrag(40, 0);
    source->advance(2000);
    EXPECT_EQ(saved.size(), 1u);

    // Bob is resized (his wait starts); half a second later Alice's height changes and the stack moves Bob,
    // which must not start his wait again: his timer saves at the second, with Alice's new height.
    saved.clear();
    alice->expand();
    stack->layout();
    source->advance(2000);
    saved.clear();
    bob->resize(300, 240);
    source->advance(500);
    alice->resize(300, 270);
    EXPECT_EQ(bob->y(), 270);
    source->advance(500);
    EXPECT_EQ(saved, (std::vector<WindowRect>{{250, 90, 550, 360}}));
    source->advance(5000);
    EXPECT_EQ(saved.size(), 1u);
}

}  // namespace
}  // namespace quorvalen

// Window stacks on a private X server managed by openbox: membership, splitting and merging, the one
// taskbar entry, closing and minimising through the window manager, dock targets, fitting into the work
// area and a drag that tears a member off.
#include "RecordingMember.h"
#include "support/PointerInput.h"
#include "support/QtWait.h"
#include "support/Screenshots.h"
#include "support/ServerPixels.h"
#include "support/TestSupport.h"
#include "support/X11Properties.h"
#include "support/X11StrutPanel.h"

#include "platform/WindowHelpers.h"
#include "ui/toolkit/WindowStack.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace quorvalen;
using testsupport::waitFor;

namespace {

class WindowStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        connection_ = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection_), 0);
    }

    void TearDown() override {
        for (WindowStack* stack : WindowStack::all()) {
            WindowStack::destroy(stack);
        }
        members_.clear();
        others_.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        xcb_disconnect(connection_);
    }

    RecordingMember* member(const QString& title, int height, QColor colour = QColor(0x4a7ab0)) {
        members_.push_back(std::make_unique<RecordingMember>(title, height, colour, &log_));
        return members_.back().get();
    }

    /// A shown stack of the members at (x, y), the first member's width, once the window manager has
    /// mapped it where it was asked to be.
    WindowStack* stackAt(int x, int y, const std::vector<RecordingMember*>& members) {
        members.front()->move(x, y);
        WindowStack* stack = WindowStack::create(members.front());
        for (RecordingMember* other : members) {
            stack->addWindow(other, false);
            other->show();
        }
        stack->layout();
        EXPECT_TRUE(waitSettled(stack->window(), QPoint(x, y)));
        return stack;
    }

    /// Openbox maps a window inside a frame of its own that it places afterwards, so Qt may first hear of
    /// the frame's first place: waits until the server has the window where it was asked to be and Qt
    /// agrees.
    ::testing::AssertionResult waitSettled(QWidget* window, QPoint place) {
        if (waitFor([&] {
                return isViewable(window) && serverPlace(window) == place && window->pos() == place &&
                       window->windowHandle()->position() == place;
            })) {
            return ::testing::AssertionSuccess();
        }
        auto text = [](QPoint p) { return std::to_string(p.x()) + "," + std::to_string(p.y()); };
        return ::testing::AssertionFailure()
               << "asked " << text(place) << ", server " << text(serverPlace(window)) << ", widget "
               << text(window->pos()) << ", window " << text(window->windowHandle()->position())
               << (isViewable(window) ? "" : ", not viewable");
    }

    QPoint serverPlace(QWidget* window) {
        const QRect onServer = testsupport::geometryOnServer(connection_, *window);
        return onServer.isNull() ? QPoint(-1, -1) : onServer.topLeft();
    }

    bool isViewable(QWidget* window) {
        return window->isVisible() &&
               testsupport::isViewable(connection_, static_cast<xcb_window_t>(window->winId()));
    }

    /// A plain top-level window over the rectangle, raised above the others.
    QWidget* coverWith(const QRect& rect) {
        others_.push_back(std::make_unique<QWidget>());
        QWidget* cover = others_.back().get();
        cover->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        cover->setGeometry(rect);
        cover->show();
        cover->raise();
        EXPECT_TRUE(waitSettled(cover, rect.topLeft()));
        return cover;
    }

    std::vector<uint32_t> clientList() {
        return testsupport::listProperty(connection_, testsupport::rootWindow(connection_),
                                         "_NET_CLIENT_LIST");
    }

    static Vector<QWidget*> widgets(const std::vector<RecordingMember*>& members) {
        return Vector<QWidget*>(members.begin(), members.end());
    }

    /// Runs xdotool on the test's display; true when it succeeded.
    static bool xdotool(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return testsupport::runCommand(argv, std::chrono::milliseconds(10000)) == 0;
    }

    xcb_connection_t* connection_ = nullptr;
    std::vector<std::string> log_;
    std::vector<std::unique_ptr<RecordingMember>> members_;
    std::vector<std::unique_ptr<QWidget>> others_;
};

TEST_F(WindowStackTest, AddingAMemberAgainChangesNothingAndAddingAnotherStacksMemberLaysOutBoth) {
    RecordingMember* alice = member("Alice", 100);
    RecordingMember* bob = member("Bob", 80, QColor(0x5a9a5a));
    RecordingMember* carol = member("Carol", 60, QColor(0xb07a4a));
    bob->resize(420, 80);  // takes the stack's width when it docks
    WindowStack* first = stackAt(100, 100, {alice, bob});
    WindowStack* second = stackAt(600, 100, {carol});

    first->addWindow(bob, true);
    EXPECT_EQ(first->members(), widgets({alice, bob}));
    EXPECT_EQ(bob->geometry(), QRect(0, 100, 300, 80));
    EXPECT_EQ(first->bottom(), 280);
    EXPECT_EQ(first->window()->geometry(), QRect(100, 100, 300, 180));
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(first->isFirst(alice));
    EXPECT_EQ(first->indexOf(bob), 1);
    EXPECT_EQ(first->indexOf(carol), -1);

    second->addWindow(bob, true);
    EXPECT_EQ(first->members(), widgets({alice}));
    EXPECT_EQ(first->bottom(), 200);
    EXPECT_EQ(first->window()->height(), 100);
    EXPECT_EQ(second->members(), widgets({carol, bob}));
    EXPECT_EQ(WindowStack::find(bob), second);
    EXPECT_EQ(bob->parentWidget(), second->window());
    EXPECT_EQ(bob->geometry(), QRect(0, 60, 300, 80));
    EXPECT_EQ(second->bottom(), 240);
    EXPECT_FALSE(bob->isHidden());

    // Three docked members, edge to edge at one width.
    first->addWindow(bob, true);
    first->addWindow(carol, true);
    EXPECT_TRUE(second->members().empty());
    EXPECT_EQ(first->bottom(), 340);
    EXPECT_TRUE(waitFor([&] { return !second->window()->isVisible(); }));
    QImage shot;
    ASSERT_TRUE(waitFor([&] {
        shot = testsupport::saveScreenshot(first->window(), "window-stack-three-docked");
        return shot.size() == QSize(300, 240) && shot.pixelColor(150, 150) == QColor(0x5a9a5a) &&
               shot.pixelColor(150, 220) == QColor(0xb07a4a);
    }));
}

TEST_F(WindowStackTest, SplitAtMovesTheMemberAndThoseBelowAndAtTheTopEmptiesTheStack) {
    RecordingMember* alice = member("Alice", 100);
    RecordingMember* bob = member("Bob", 80, QColor(0x5a9a5a));
    RecordingMember* carol = member("Carol", 60, QColor(0xb07a4a));
    WindowStack* stack = stackAt(100, 100, {alice, bob, carol});

    EXPECT_EQ(stack->splitAt(member("Dave", 50)), nullptr);

    WindowStack* lower = stack->splitAt(bob);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(stack->members(), widgets({alice}));
    EXPECT_EQ(lower->members(), widgets({bob, carol}));
    EXPECT_EQ(WindowStack::find(carol), lower);
    // The new stack starts where its first member was on the screen.
    EXPECT_EQ(
        QRect(lower->left(), lower->top(), lower->right() - lower->left(), lower->bottom() - lower->top()),
        QRect(100, 200, 300, 140));
    EXPECT_EQ(stack->bottom(), 200);
    EXPECT_EQ(WindowStack::all(), (Vector<WindowStack*>{stack, lower}));

    lower->setBounds(450, 100, 750);
    lower->layout();
    ASSERT_TRUE(waitSettled(lower->window(), QPoint(450, 100)));
    QImage shot;
    EXPECT_TRUE(waitFor([&] {
        shot = testsupport::saveScreenshot(lower->window(), "window-stack-after-split");
        return shot.size() == QSize(300, 140) && shot.pixelColor(150, 130) == QColor(0xb07a4a);
    }));
    // Both stacks side by side, from the root window.
    QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_TRUE(testsupport::saveScreenshot(screen->grabWindow(0, 80, 80, 700, 280).toImage(),
                                            "window-stack-split-side-by-side"));

    WindowStack* whole = lower->splitAt(bob);
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(lower->members().empty());
    EXPECT_EQ(lower->firstWindow(), nullptr);
    EXPECT_EQ(whole->members(), widgets({bob, carol}));
    EXPECT_TRUE(waitFor([&] { return !lower->window()->isVisible(); }));
}

TEST_F(WindowStackTest, MergeKeepsTheOrderAndLeavesTheOtherStackEmpty) {
    RecordingMember* alice = member("Alice", 100);
    RecordingMember* bob = member("Bob", 80);
    RecordingMember* carol = member("Carol", 60);
    RecordingMember* dave = member("Dave", 40);
    WindowStack* upper = stackAt(100, 100, {alice, bob});
    WindowStack* lower = stackAt(500, 300, {carol, dave});
    lower->setActiveWindow(dave);

    upper->merge(lower);
    EXPECT_EQ(upper->members(), widgets({alice, bob, carol, dave}));
    EXPECT_TRUE(lower->members().empty());
    EXPECT_EQ(lower->activeWindow(), nullptr);
    EXPECT_EQ(WindowStack::find(dave), upper);
    EXPECT_EQ(carol->geometry(), QRect(0, 180, 300, 60));
    EXPECT_EQ(dave->geometry(), QRect(0, 240, 300, 40));
    EXPECT_EQ(upper->bottom(), 380);
}

TEST_F(WindowStackTest, DestroyingAStackLetsItsMembersGoAndClearsCurrent) {
    RecordingMember* alice = member("Alice", 100);
    RecordingMember* bob = member("Bob", 80);
    alice->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    WindowStack* kept = stackAt(100, 100, {member("Carol", 60)});
    WindowStack* stack = stackAt(500, 150, {alice, bob});
    WindowStack::setCurrent(stack);

    WindowStack::destroy(kept);
    EXPECT_EQ(WindowStack::current(), stack);
    WindowStack::destroy(nullptr);

    WindowStack::destroy(stack);
    EXPECT_EQ(WindowStack::current(), nullptr);
    EXPECT_TRUE(WindowStack::all().empty());
    EXPECT_EQ(WindowStack::find(alice), nullptr);
    // They leave as hidden top-level windows where they were on the screen, with their own flags.
    EXPECT_TRUE(alice->isWindow());
    EXPECT_TRUE(alice->isHidden());
    EXPECT_EQ(alice->windowFlags(), Qt::Window | Qt::FramelessWindowHint);
    EXPECT_EQ(alice->pos(), QPoint(500, 150));
    EXPECT_EQ(bob->pos(), QPoint(500, 250));
    EXPECT_TRUE(bob->isWindow());
}

TEST_F(WindowStackTest, AMemberDestroyedByItsOwnerLeavesItsStack) {
    RecordingMember* alice = member("Alice", 100);
    RecordingMember* bob = member("Bob", 80);
    RecordingMember* carol = member("Carol", 60);
    WindowStack* stack = stackAt(100, 100, {alice, bob, carol});
    stack->setActiveWindow(bob);

    members_.erase(members_.begin() + 1);
    EXPECT_EQ(stack->members(), widgets({alice, carol}));
    // The role goes on by the stack's rule, to the nearest open member below, as when a member closes.
    EXPECT_EQ(stack->activeWindow(), carol);
    EXPECT_EQ(carol->geometry(), QRect(0, 100, 300, 60));
    EXPECT_EQ(stack->bottom(), 260);

    stack->removeWindow(alice, true);
    EXPECT_EQ(stack->members(), widgets({carol}));
    EXPECT_EQ(carol->geometry(), QRect(0, 0, 300, 60));
    stack->removeWindow(alice, true);  // no member any more: nothing
    EXPECT_EQ(stack->bottom(), 160);
}

TEST_F(WindowStackTest, ClosingTheStackWindowClosesEveryMemberBottomFirst) {
    WindowStack* stack = stackAt(100, 100, {member("Alice", 100), member("Bob", 80), member("Carol", 60)});

    testsupport::requestClose(connection_, static_cast<xcb_window_t>(stack->window()->winId()));
    ASSERT_TRUE(waitFor([&] { return log_.size() == 3; }));
    EXPECT_EQ(log_, (std::vector<std::string>{"close:Carol", "close:Bob", "close:Alice"}));
    // The members went out of sight, so did the window; the stack itself stays for its owner to destroy.
    EXPECT_TRUE(waitFor([&] { return !stack->window()->isVisible(); }));
    EXPECT_EQ(stack->members().size(), 3u);
    EXPECT_EQ(WindowStack::all(), (Vector<WindowStack*>{stack}));
}

TEST_F(WindowStackTest, MinimisingHidesEveryMemberBehindTheOneTaskbarEntry) {
    RecordingMember* alice = member("Alice", 100);
    RecordingMember* bob = member("Bob", 80);
    WindowStack* stack = stackAt(100, 100, {alice, bob, member("Carol", 60)});
    WindowStack* other = stackAt(600, 100, {member("Dave", 60)});
    const auto stackId = static_cast<uint32_t>(stack->window()->winId());
    const auto otherId = static_cast<uint32_t>(other->window()->winId());

    // One client per stack; the members are no windows of their own.
    ASSERT_TRUE(waitFor([&] { return clientList().size() == 2; }));
    std::vector<uint32_t> clients = clientList();
    std::sort(clients.begin(), clients.end());
    EXPECT_EQ(clients, (std::vector<uint32_t>{std::min(stackId, otherId), std::max(stackId, otherId)}));
    EXPECT_EQ(alice->internalWinId(), 0u);

    ASSERT_TRUE(xdotool({"windowminimize", std::to_string(stackId)}));
    ASSERT_TRUE(waitFor([&] { return stack->window()->isMinimized() && !isViewable(stack->window()); }));
    EXPECT_FALSE(isWindowUnobscured(alice));
    EXPECT_FALSE(isWidgetAreaUnobscured(bob));
    clients = clientList();
    EXPECT_EQ(std::count(clients.begin(), clients.end(), stackId), 1);
    const std::vector<uint32_t> state = testsupport::listProperty(connection_, stackId, "_NET_WM_STATE");
    EXPECT_NE(
        std::find(state.begin(), state.end(), testsupport::internAtom(connection_, "_NET_WM_STATE_HIDDEN")),
        state.end());
    EXPECT_EQ(std::find(state.begin(), state.end(),
                        testsupport::internAtom(connection_, "_NET_WM_STATE_SKIP_TASKBAR")),
              state.end());
    EXPECT_TRUE(isViewable(other->window()));
}

// The window manager sizes the stack's window as one window (xdotool resizes it as a user, a maximise or a
// tiling window manager would): the members take its width, the active member the height it gains or
// loses, the others only what the active one cannot give up, a collapsed member none, and sizes the window
// passes through leave nothing behind.
TEST_F(WindowStackTest, AWindowManagersResizeOfTheStackWindowIsSharedOutToItsMembers) {
    RecordingMember* alice = member("Alice", 120);
    RecordingMember* bob = member("Bob", 100, QColor(0x5a9a5a));
    RecordingMember* carol = member("Carol", 90, QColor(0xb07a4a));
    alice->setMinimumHeight(60);
    bob->setMinimumHeight(70);
    carol->collapse();
    WindowStack* stack = stackAt(100, 100, {alice, bob, carol});
    stack->setActiveWindow(bob);
    QWidget* window = stack->window();
    const int caption = RecordingMember::kCaptionHeight;
    ASSERT_EQ(window->size(), QSize(300, 120 + 100 + caption));
    const auto heights = [&] { return std::vector<int>{alice->height(), bob->height(), carol->height()}; };
    struct Step {
        const char* what;
        QSize size;
        std::vector<int> heights;
    };
    const Step steps[] = {
        {"grown", {380, 120 + 100 + caption + 80}, {120, 180, caption}},
        {"shrunk by the active member", {280, 120 + 100 + caption - 20}, {120, 80, caption}},
        {"shrunk past the active member's minimum", {280, 60 + 70 + caption + 10}, {70, 70, caption}},
        {"back to the stack's own size", {300, 120 + 100 + caption}, {120, 100, caption}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(testsupport::askWindowSize(*window, step.size));
        ASSERT_TRUE(waitFor([&] { return window->size() == step.size; }))
            << window->width() << "x" << window->height();
        EXPECT_EQ(heights(), step.heights);
        int y = 0;
        for (RecordingMember* m : {alice, bob, carol}) {
            EXPECT_EQ(m->geometry(), QRect(0, y, step.size.width(), m->height()))
                << m->objectName().toStdString();
            y += m->height();
        }
        EXPECT_EQ(stack->bottom() - stack->top(), step.size.height());
        EXPECT_TRUE(carol->collapsed());
        if (step.heights[1] == 180) {
            QImage shot;
            EXPECT_TRUE(waitFor([&] {
                shot = testsupport::saveScreenshot(window, "window-stack-resized-by-the-window-manager");
                return shot.size() == step.size &&
                       shot.pixelColor(step.size.width() - 5, 120 + 170) == QColor(0x5a9a5a);
            }));
        }
    }
    // The stack's own layout keeps what the window manager gave it.
    stack->layout();
    EXPECT_EQ(heights(), (std::vector<int>{120, 100, caption}));
    EXPECT_EQ(window->size(), QSize(300, 120 + 100 + caption));
}

TEST_F(WindowStackTest, FindDockTargetTakesTheFirstShownUncoveredStackWhoseBottomIsInTheProbe) {
    RecordingMember* alice = member("Alice", 100);
    RecordingMember* bob = member("Bob", 80);
    WindowStack* stack = stackAt(100, 100, {alice, bob});  // bottom 280, span [100, 400)
    WindowStack* far = stackAt(900, 400, {member("Carol", 60)});

    struct Probe {
        QRect rect;
        bool found;
    };
    const Probe probes[] = {
        {QRect(150, 270, 200, 30), true},   // bottom inside
        {QRect(150, 280, 200, 30), true},   // bottom on the probe's top edge
        {QRect(150, 250, 200, 30), false},  // bottom on the probe's bottom edge, which is outside
        {QRect(150, 281, 200, 30), false},  // the probe starts below the bottom
        {QRect(399, 270, 100, 30), true},   // the probe's left edge inside the stack
        {QRect(400, 270, 100, 30), false},  // ... on the stack's right edge, which is outside
        {QRect(0, 270, 101, 30), true},     // the probe's right edge inside the stack
        {QRect(0, 270, 100, 30), true},     // ... on the stack's left edge, which is inside
        {QRect(0, 270, 99, 30), false},     // wholly to the left
        {QRect(50, 270, 500, 30), true},    // the stack's left edge inside the probe
    };
    for (const Probe& probe : probes) {
        EXPECT_EQ(WindowStack::findDockTarget(probe.rect), probe.found ? stack : nullptr)
            << probe.rect.x() << "," << probe.rect.y() << " " << probe.rect.width();
    }
    const QRect probe(150, 270, 300, 30);

    // Of two qualifying stacks the first made wins; the next one is found when the first does not qualify.
    far->setBounds(400, 225, 700);
    far->layout();
    ASSERT_EQ(far->bottom(), 285);
    ASSERT_TRUE(waitSettled(far->window(), QPoint(400, 225)));
    EXPECT_EQ(WindowStack::findDockTarget(probe), stack);
    bob->hide();
    EXPECT_EQ(WindowStack::findDockTarget(probe), far);
    far->setBounds(900, 400, 1200);
    far->layout();
    EXPECT_EQ(WindowStack::findDockTarget(probe), nullptr);
    bob->show();
    EXPECT_EQ(WindowStack::findDockTarget(probe), stack);

    // A window over the top member only leaves the bottom one free; one over the bottom member does not.
    QWidget* cover = coverWith(QRect(50, 90, 200, 40));
    EXPECT_EQ(WindowStack::findDockTarget(probe), stack);
    cover->setGeometry(350, 260, 100, 40);
    ASSERT_TRUE(waitFor([&] { return !isWidgetAreaUnobscured(bob); }));
    EXPECT_EQ(WindowStack::findDockTarget(probe), nullptr);
    cover->hide();
    ASSERT_TRUE(waitFor([&] { return isWidgetAreaUnobscured(bob); }));
    EXPECT_EQ(WindowStack::findDockTarget(probe), stack);

    // Qt takes the state at once; the window manager follows, slowly on a loaded machine.
    constexpr auto kWindowManagerBound = std::chrono::seconds(30);
    stack->window()->showMinimized();
    ASSERT_TRUE(waitFor([&] { return stack->window()->isMinimized() && !isViewable(stack->window()); },
                        kWindowManagerBound));
    EXPECT_EQ(WindowStack::findDockTarget(probe), nullptr);
    stack->window()->showNormal();
    ASSERT_TRUE(waitFor([&] { return !stack->window()->isMinimized() && isWidgetAreaUnobscured(bob); },
                        kWindowManagerBound));
    ASSERT_TRUE(waitSettled(stack->window(), QPoint(100, 100)));
    EXPECT_EQ(WindowStack::findDockTarget(probe), stack);
}

TEST_F(WindowStackTest, TheTaskbarTitleIsTheActiveMembersOrElseTheTopMembers) {
    RecordingMember* alice = member("Alice", 100);
    RecordingMember* bob = member("Bob", 80);
    WindowStack* stack = stackAt(100, 100, {alice, bob});
    const auto id = static_cast<xcb_window_t>(stack->window()->winId());
    auto title = [&] { return testsupport::textProperty(connection_, id, "_NET_WM_NAME"); };

    stack->updateTitle();
    EXPECT_TRUE(waitFor([&] { return title() == "Alice"; })) << title();
    bob->setWindowTitle(QStringLiteral("Bøb"));
    stack->setActiveWindow(bob);
    EXPECT_TRUE(waitFor([&] { return title() == "Bøb"; })) << title();
    EXPECT_EQ(stack->activeWindow(), bob);

    stack->setActiveWindow(member("Stranger", 50));
    EXPECT_EQ(stack->activeWindow(), nullptr);
    EXPECT_TRUE(waitFor([&] { return title() == "Alice"; })) << title();

    // Activating the stack's window hands the focus on to its active member.
    stack->setActiveWindow(bob);
    stack->window()->activateWindow();
    EXPECT_TRUE(waitFor([&] { return bob->hasFocus(); }));
}

/// A work area of 600 pixels from y = 50, made by a panel reserving 50 pixels at the top and the rest at the
/// bottom of the 1024-pixel screen.
class WindowStackWorkAreaTest : public WindowStackTest {
protected:
    void SetUp() override {
        WindowStackTest::SetUp();
        // The previous test's panel is gone from the server, but until the window manager has given its
        // strips back Qt still reports its work area, which is the same as this panel's. Waiting for the
        // whole screen first makes the work area seen next this panel's, not one the window manager is
        // about to take back.
        const QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_TRUE(waitFor([&] { return screen->availableGeometry() == screen->geometry(); }))
            << "work area " << screen->availableGeometry().y() << "+" << screen->availableGeometry().height()
            << " server " << serverWorkArea();
        ASSERT_TRUE(panel_.open(50, 1024 - 650));
        ASSERT_TRUE(waitFor([&] { return screen->availableGeometry() == QRect(0, 50, 1280, 600); }))
            << "work area " << screen->availableGeometry().y() << "+" << screen->availableGeometry().height()
            << " server " << serverWorkArea();
    }

    std::string serverWorkArea() {
        const std::vector<uint32_t> area =
            testsupport::listProperty(connection_, testsupport::rootWindow(connection_), "_NET_WORKAREA");
        return area.size() < 4 ? "none" : std::to_string(area[1]) + "+" + std::to_string(area[3]);
    }

    testsupport::X11StrutPanel panel_;
};

TEST_F(WindowStackWorkAreaTest, FitToWorkAreaExpandsTheActiveMemberMovesUpAndCollapsesOthersInOrderUntilItFits) {
    struct Case {
        const char* name;
        int top;
        int activePreferred;
        bool firstStaysOpen;
        std::vector<bool> collapsed;  // first, second, last (the last is the active member)
        int activeHeight;
        int fittedTop;
    };
    // The work area is [50, 650).
    const Case cases[] = {
        {"one collapse fits", 50, 400, false, {true, false, false}, 400, 50},   // 750, then 635
        {"both collapse", 50, 450, false, {true, true, false}, 450, 50},        // 800, then 685, then 570
        {"fits already", 50, 300, false, {false, false, false}, 300, 50},       // 650
        {"open member skipped", 50, 400, true, {false, true, false}, 400, 50},  // the first keeps its 150
        // All others collapsed, still past: the active member takes what is left, and the stack stays on the
        // work area.
        {"too tall to fit", 50, 700, false, {true, true, false}, 600 - 2 * 35, 50},
        // Low on the screen: the stack moves up, and nothing collapses that need not.
        {"moves up first", 300, 250, false, {false, false, false}, 250, 650 - 550},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMember* first = member("First", 150, QColor(0x4a7ab0));
        RecordingMember* second = member("Second", 150, QColor(0x5a9a5a));
        RecordingMember* active = member("Active", c.activePreferred, QColor(0xb07a4a));
        active->collapse();  // prefers its expanded height while it is collapsed
        first->setMustStayOpen(c.firstStaysOpen);
        WindowStack* stack = stackAt(100, c.top, {first, second, active});
        stack->setActiveWindow(active);
        log_.clear();

        stack->fitToWorkArea();
        ASSERT_FALSE(log_.empty());
        EXPECT_EQ(log_.front(), "expand:Active");
        EXPECT_EQ((std::vector<bool>{first->collapsed(), second->collapsed(), active->collapsed()}),
                  c.collapsed);
        EXPECT_EQ(active->height(), c.activeHeight);
        EXPECT_EQ(std::count(log_.begin(), log_.end(), "collapse:Active"), 0);
        stack->layout();
        const int total = first->height() + second->height() + active->height();
        EXPECT_EQ(stack->top(), c.fittedTop);
        EXPECT_EQ(stack->bottom(), c.fittedTop + total);
        if (c.collapsed == std::vector<bool>{true, true, false} && c.activePreferred == 450) {
            QImage shot;
            EXPECT_TRUE(waitFor([&] {
                shot = testsupport::saveScreenshot(stack->window(), "window-stack-fitted-two-collapsed");
                return shot.height() == total && shot.pixelColor(150, total - 10) == QColor(0xb07a4a);
            })) << shot.width()
                << "x" << shot.height() << " at " << stack->window()->x() << "," << stack->window()->y()
                << " " << qPrintable(shot.pixelColor(150, total - 10).name());
        }
        WindowStack::destroy(stack);
    }
}

TEST_F(WindowStackWorkAreaTest, FitsWorkAreaAddsTheRectangleBelowTheStackOrBelowItsCollapsedMembers) {
    RecordingMember* first = member("First", 150);
    RecordingMember* second = member("Second", 150);
    second->setMustStayOpen(true);                           // its minimum is its whole height
    WindowStack* stack = stackAt(100, 50, {first, second});  // bottom 350, collapsed 50 + 35 + 150
    struct Case {
        int height;
        bool collapsed;
        bool fits;
    };
    const Case cases[] = {
        {300, false, true}, {301, false, false}, {415, true, true}, {416, true, false}, {0, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stack->fitsWorkArea(QRect(0, 0, 300, c.height), c.collapsed), c.fits)
            << c.height << (c.collapsed ? " collapsed" : "");
    }
    // Nothing is collapsed by asking.
    EXPECT_FALSE(first->collapsed());
}

TEST_F(WindowStackTest, ADragThatTearsAMemberOffKeepsMovingTheNewStackUntilTheButtonIsReleased) {
    RecordingMember* alice = member("Alice", 100);
    RecordingMember* bob = member("Bob", 80, QColor(0x5a9a5a));
    RecordingMember* carol = member("Carol", 60, QColor(0xb07a4a));
    bob->setTearOff(true);
    WindowStack* stack = stackAt(100, 100, {alice, bob, carol});

    // Press 10 pixels into Bob's caption, then pull it away.
    ASSERT_TRUE(testsupport::movePointer(QPoint(150, 210)));
    ASSERT_TRUE(testsupport::pressButton());
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }));
    ASSERT_TRUE(testsupport::movePointer(QPoint(200, 260)));
    ASSERT_TRUE(waitFor([&] { return WindowStack::find(bob) != stack; }));
    WindowStack* torn = WindowStack::find(bob);
    EXPECT_EQ(torn->members(), widgets({bob, carol}));
    EXPECT_EQ(stack->members(), widgets({alice}));
    EXPECT_TRUE(waitFor([&] { return torn->left() == 150 && torn->top() == 250; }));

    // Far outside both stacks' old places: the new stack still follows.
    for (const auto& [x, y] : {std::pair{600, 500}, std::pair{800, 700}}) {
        ASSERT_TRUE(testsupport::movePointer(QPoint(x, y)));
        EXPECT_TRUE(waitFor([&, x = x, y = y] { return torn->left() == x - 50 && torn->top() == y - 10; }))
            << torn->left() << "," << torn->top() << " for " << x << "," << y;
    }
    ASSERT_TRUE(testsupport::releaseButton());
    ASSERT_TRUE(waitFor([&] { return bob->released(); }));

    // Released: moving the pointer moves nothing any more. Once the pointer's arrival over the old stack has
    // been seen, every motion before it has been handled.
    ASSERT_TRUE(testsupport::movePointer(QPoint(500, 400)));
    ASSERT_TRUE(testsupport::movePointer(QPoint(300, 150)));
    ASSERT_TRUE(waitFor([&] { return alice->underMouse(); }));
    EXPECT_EQ(QPoint(torn->left(), torn->top()), QPoint(750, 690));
    EXPECT_TRUE(waitSettled(torn->window(), QPoint(750, 690)));
}

}  // namespace

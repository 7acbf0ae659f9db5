// The stack of toasts on a private X server: at most four on screen, expiry with the pointer resting on the
// stack, the commands of clicks on chat and call toasts, placement beside the four taskbar edges, room
// titles, and a listener that clears the stack from inside a toast's click.
#include "support/QtWait.h"
#include "support/Screenshots.h"

#include "app/RosterElement.h"
#include "app/ToastStackView.h"
#include "platform/QtText.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/ManualTimerSource.h"
#include "ui/views/Notification.h"
#include "ui/views/NotificationCall.h"
#include "ui/views/NotificationStack.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

RosterElementContainer contactNamed(const char* jid, const char* name) {
    RosterElementContainer contact(new RosterElement);
    contact->jid = String(jid);
    contact->name = String(name);
    return contact;
}

class CommandRecorder : public NotificationStackListener {
public:
    void onNotificationCommand(const RosterElementContainer& contact, int command) override {
        commands.push_back(contact->jid.toUtf8() + " " + std::to_string(command));
        if (onCommand) {
            onCommand();
        }
    }
    std::vector<std::string> commands;
    std::function<void()> onCommand;
};

/// Timers that tick only when the test moves their clock: a real timer 223 could tick while a test waits for
/// the toasts to show and take away what the test is about to look at.
CommonTimerRegistry manualTimers(ManualTimerSource*& source) {
    auto made = std::make_unique<ManualTimerSource>();
    source = made.get();
    return CommonTimerRegistry(std::move(made));
}

/// A stack on a fixed clock and pointer and on timers moved by hand, beside a taskbar the test chooses (by
/// default along the bottom of a 1280 x 1024 screen, 40 pixels high).
class Toasts {
public:
    Toasts()
        : timers(manualTimers(source)),
          stack(&recorder, timers,
                NotificationStack::Environment{[this] { return clock; }, [this] { return pointer; },
                                               [this] { return taskbar; }}) {}

    QRect geometryOf(int index) const { return stack.shown()[static_cast<size_t>(index)]->geometry(); }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const Notification* toast : stack.shown()) {
            out.push_back(toast->title().toUtf8());
        }
        return out;
    }
    /// The screen's part around the stack as it is on the X server, with the taskbar (which only the stack
    /// is told of) painted in where it lies, so the picture shows which edge the stack stands beside.
    void screenshot(const QString& name) const {
        for (Notification* toast : stack.shown()) {
            toast->repaint();
        }
        QGuiApplication::sync();
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = stack.stackRect().toQRect().adjusted(-40, -40, 40, 40).intersected(screen->geometry());
        QImage picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        QPainter painter(&picture);
        painter.fillRect(taskbar.rect.toQRect().translated(-area.topLeft()), QColor(0x2B, 0x30, 0x3A));
        painter.end();
        testsupport::saveScreenshot(picture, name);
    }
    void tick() { stack.onTimer(NotificationStack::kExpiryTimer); }

    uint64_t clock = 1000000;
    QPoint pointer{0, 0};
    TaskbarPosition taskbar{TaskbarPosition::Bottom, Rect{0, 984, 1280, 1024}};
    CommandRecorder recorder;
    ManualTimerSource* source = nullptr;
    CommonTimerRegistry timers;
    NotificationStack stack;
};

bool waitShown(const NotificationStack& stack) {
    return testsupport::waitFor([&] {
        for (const Notification* toast : stack.shown()) {
            if (!toast->isVisible() || !toast->windowHandle()->isExposed()) {
                return false;
            }
        }
        return true;
    });
}

TEST(NotificationStackTest, FifthToastPushesTheOldestOutAndTheNextTickDeletesIt) {
    Toasts toasts;
    EXPECT_TRUE(toasts.stack.expiryTimer().isRunning());
    EXPECT_EQ(toasts.stack.expiryTimer().number(), 223);
    EXPECT_EQ(toasts.stack.expiryTimer().repeat(), 1000);
    const char* names[] = {"Ann Lee", "Bob", "carl@example.org", "Dora May", "Eve"};
    for (const char* name : names) {
        toasts.stack.addChat(contactNamed("x@example.org", name), String(u"hello there"));
    }
    ASSERT_TRUE(waitShown(toasts.stack));
    EXPECT_EQ(toasts.titles(), (std::vector<std::string>{"Bob", "carl", "Dora", "Eve"}));
    EXPECT_EQ(toasts.stack.closedCount(), 1);
    toasts.screenshot(QStringLiteral("toasts_four_of_five"));
    toasts.tick();
    EXPECT_EQ(toasts.stack.closedCount(), 0);
    EXPECT_EQ(toasts.stack.shownCount(), 4);
}

TEST(NotificationStackTest, CallToastsShowAnswerAndIgnoreWhole) {
    for (const bool video : {false, true}) {
        Toasts toasts;
        const RosterElementContainer bob = contactNamed("bob@example.org", "Bob Stone");
        video ? toasts.stack.addVideoCall(bob) : toasts.stack.addCall(bob);
        ASSERT_TRUE(waitShown(toasts.stack));
        Notification* toast = toasts.stack.shown()[0];
        ButtonsPanel* row = static_cast<NotificationCall*>(toast)->answerPanel();
        EXPECT_LE(row->geometry().right(), toast->width() - 1) << "the row stays inside the toast";
        for (const int command : {kToastAnswer, kToastIgnore}) {
            const Button* button = nullptr;
            for (Button* each : row->getButtons()) {
                button = each->commandId == command ? each : button;
            }
            ASSERT_NE(button, nullptr);
            EXPECT_GT(button->rect.width(), 0);
            EXPECT_LE(button->rect.right, row->width()) << "button " << command << " is cut, video " << video;
        }
        toasts.screenshot(video ? QStringLiteral("toast_video_call_buttons") : QStringLiteral("toast_call_buttons"));
    }
}

TEST(NotificationStackTest, ChatToastsExpireAfterTenSecondsUnlessThePointerRestsOnTheStack) {
    Toasts toasts;
    toasts.stack.addChat(contactNamed("ann@example.org", "Ann"), String(u"one"));
    toasts.stack.addCall(contactNamed("bob@example.org", "Bob"));
    const uint64_t start = toasts.clock;

    toasts.clock = start + 10000;
    toasts.tick();
    EXPECT_EQ(toasts.stack.shownCount(), 2) << "ten seconds exactly is not yet over";

    // The pointer rests on the stack: the chat toast's ten seconds start again at every tick.
    const Rect area = toasts.stack.stackRect();
    toasts.pointer = QPoint(area.left + 5, area.bottom - 5);
    toasts.clock = start + 60000;
    toasts.tick();
    EXPECT_EQ(toasts.stack.shownCount(), 2);

    toasts.pointer = QPoint(10, 10);
    toasts.clock = start + 70000;
    toasts.tick();
    EXPECT_EQ(toasts.stack.shownCount(), 2) << "after the pointer left, the toast has its full ten seconds";
    toasts.clock = start + 70001;
    toasts.tick();
    ASSERT_EQ(toasts.stack.shownCount(), 1);
    EXPECT_TRUE(toasts.stack.shown()[0]->isKind(Notification::kKindCall)) << "call toasts never expire";
    toasts.clock = start + 1000000;
    toasts.tick();
    EXPECT_EQ(toasts.stack.shownCount(), 1);
}

/// The stack's own timer takes a chat toast away: a second of the timers' clock is enough once the ten
/// seconds are over.
TEST(NotificationStackTest, TheExpiryTimerRunsOnItsOwn) {
    Toasts toasts;
    toasts.stack.addChat(contactNamed("ann@example.org", "Ann"), String(u"one"));
    toasts.clock += 10001;
    toasts.source->advance(999);
    EXPECT_EQ(toasts.stack.shownCount(), 1);
    toasts.source->advance(1);
    EXPECT_EQ(toasts.stack.shownCount(), 0);
    EXPECT_EQ(toasts.stack.closedCount(), 0);
}

struct ClickCase {
    const char* name;
    int kind;  // Notification kind of the toast
    const char* where;  // "body", "close", "answer", "ignore", "wm-close"
    const char* sent;   // "" for nothing
    bool stays;
};

class ToastClickTest : public ::testing::TestWithParam<ClickCase> {};

QPoint centreOfButton(ButtonsPanel* panel, int command) {
    for (Button* button : panel->getButtons()) {
        if (button->commandId == command) {
            return button->rect.toQRect().center();
        }
    }
    ADD_FAILURE() << "no button " << command;
    return QPoint();
}

TEST_P(ToastClickTest, ClickBecomesTheCommandOfItsKind) {
    const ClickCase& c = GetParam();
    Toasts toasts;
    const RosterElementContainer bob = contactNamed("bob@example.org", "Bob Stone");
    switch (c.kind) {
    case Notification::kKindChat: toasts.stack.addChat(bob, String(u"are you there?")); break;
    case Notification::kKindCall: toasts.stack.addCall(bob); break;
    default: toasts.stack.addVideoCall(bob); break;
    }
    ASSERT_TRUE(waitShown(toasts.stack));
    Notification* toast = toasts.stack.shown()[0];
    const std::string where = c.where;
    if (where == "body") {
        QTest::mouseClick(toast, Qt::LeftButton, {}, toast->bodyRect().toQRect().center());
    } else if (where == "close") {
        QTest::mouseClick(toast->closePanel(), Qt::LeftButton, {}, centreOfButton(toast->closePanel(), kToastClose));
    } else if (where == "wm-close") {
        toast->close();
    } else {
        ButtonsPanel* answer = static_cast<NotificationCall*>(toast)->answerPanel();
        const int command = where == "answer" ? kToastAnswer : kToastIgnore;
        QTest::mouseClick(answer, Qt::LeftButton, {}, centreOfButton(answer, command));
    }
    const std::vector<std::string> expected =
        *c.sent ? std::vector<std::string>{std::string("bob@example.org ") + c.sent} : std::vector<std::string>{};
    EXPECT_EQ(toasts.recorder.commands, expected);
    EXPECT_EQ(toasts.stack.shownCount(), c.stays ? 1 : 0);
    EXPECT_EQ(toast->isVisible(), c.stays);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, ToastClickTest,
    ::testing::Values(ClickCase{"ChatBody", Notification::kKindChat, "body", "55006", false},
                      ClickCase{"ChatClose", Notification::kKindChat, "close", "", false},
                      ClickCase{"ChatWindowClose", Notification::kKindChat, "wm-close", "", false},
                      ClickCase{"CallBody", Notification::kKindCall, "body", "", true},
                      ClickCase{"CallClose", Notification::kKindCall, "close", "55020", false},
                      ClickCase{"CallAnswer", Notification::kKindCall, "answer", "55019", false},
                      ClickCase{"CallIgnore", Notification::kKindCall, "ignore", "55020", false},
                      ClickCase{"VideoBody", Notification::kKindVideoCall, "body", "", true},
                      ClickCase{"VideoClose", Notification::kKindVideoCall, "wm-close", "55020", false},
                      ClickCase{"VideoAnswer", Notification::kKindVideoCall, "answer", "55019", false}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

TEST(NotificationStackTest, WithoutListenerOnlyTheChatToastsCloseButtonActs) {
    ManualTimerSource* source = nullptr;
    CommonTimerRegistry timers = manualTimers(source);
    NotificationStack stack(nullptr, timers);
    stack.addChat(contactNamed("ann@example.org", "Ann"), String(u"one"));
    stack.addCall(contactNamed("bob@example.org", "Bob"));
    stack.onNotificationButton(stack.shown()[0], kToastBodyClick);
    stack.onNotificationButton(stack.shown()[1], kToastClose);
    stack.onNotificationButton(stack.shown()[1], kToastAnswer);
    EXPECT_EQ(stack.shownCount(), 2);
    stack.onNotificationButton(stack.shown()[0], kToastClose);
    EXPECT_EQ(stack.shownCount(), 1);
}

/// The listener may end the session from inside the click (signing off clears the stack): the toast whose
/// handler is running must outlive the handler, and goes at the next tick.
TEST(NotificationStackTest, ClearingTheStackInsideAClickDefersTheDeletion) {
    Toasts toasts;
    toasts.stack.addChat(contactNamed("ann@example.org", "Ann"), String(u"one"));
    toasts.stack.addChat(contactNamed("bob@example.org", "Bob"), String(u"two"));
    ASSERT_TRUE(waitShown(toasts.stack));
    toasts.recorder.onCommand = [&] { toasts.stack.removeAll(); };
    Notification* toast = toasts.stack.shown()[1];
    QTest::mouseClick(toast, Qt::LeftButton, {}, toast->bodyRect().toQRect().center());
    EXPECT_EQ(toasts.recorder.commands, std::vector<std::string>{"bob@example.org 55006"});
    EXPECT_EQ(toasts.stack.shownCount(), 0);
    EXPECT_EQ(toasts.stack.closedCount(), 2);
    toasts.tick();
    EXPECT_EQ(toasts.stack.closedCount(), 0);
}

TEST(NotificationStackTest, RemovingForAContactTakesOnlyItsToasts) {
    Toasts toasts;
    const RosterElementContainer ann = contactNamed("ann@example.org", "Ann");
    // Another element with the same JID is another contact: removal goes by identity.
    const RosterElementContainer annAgain = contactNamed("ann@example.org", "Ann");
    toasts.stack.addChat(ann, String(u"one"));
    toasts.stack.addChat(annAgain, String(u"two"));
    toasts.stack.addCall(ann);
    toasts.stack.removeForContact(ann.get());
    ASSERT_EQ(toasts.stack.shownCount(), 1);
    EXPECT_EQ(toasts.stack.shown()[0]->contact().get(), annAgain.get());
    toasts.stack.closeAt(5);
    toasts.stack.closeAt(-1);
    EXPECT_EQ(toasts.stack.shownCount(), 1);
}

struct EdgeCase {
    const char* name;
    TaskbarPosition taskbar;
    QPoint oldest;  // top-left of the first toast
    bool downward;  // newer toasts below the older ones
};

class ToastPlacementTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(ToastPlacementTest, StackStartsBesideTheTaskbarAndOverlapsByTwoPixels) {
    const EdgeCase& c = GetParam();
    Toasts toasts;
    toasts.taskbar = c.taskbar;
    toasts.stack.addChat(contactNamed("ann@example.org", "Ann"), String(u"one"));
    toasts.stack.addCall(contactNamed("bob@example.org", "Bob"));
    ASSERT_TRUE(waitShown(toasts.stack));
    const QRect first = toasts.geometryOf(0);
    const QRect second = toasts.geometryOf(1);
    EXPECT_EQ(first.width(), 270);
    EXPECT_EQ(second.width(), 270);
    const int y = c.downward ? c.oldest.y() : c.oldest.y() - first.height();
    EXPECT_EQ(first.topLeft(), QPoint(c.oldest.x(), y));
    EXPECT_EQ(second.x(), first.x());
    if (c.downward) {
        EXPECT_EQ(second.top(), first.top() + first.height() - 2);
    } else {
        EXPECT_EQ(second.top() + second.height(), first.top() + 2);
    }
    const Rect area = toasts.stack.stackRect();
    EXPECT_EQ(area.height(), first.height() + second.height() - 4);
    toasts.screenshot(QStringLiteral("toasts_edge_") + QString::fromUtf8(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Edges, ToastPlacementTest,
    ::testing::Values(
        // Bottom: up from the panel's top at its right end.
        EdgeCase{"Bottom", {TaskbarPosition::Bottom, Rect{0, 984, 1280, 1024}}, QPoint(1010, 984), false},
        // Top: down from under the panel at its right end.
        EdgeCase{"Top", {TaskbarPosition::Top, Rect{0, 0, 1280, 30}}, QPoint(1010, 30), true},
        // Left: right of the panel, up from its bottom.
        EdgeCase{"Left", {TaskbarPosition::Left, Rect{0, 0, 50, 1000}}, QPoint(50, 1000), false},
        // Right: left of the panel, up from its bottom.
        EdgeCase{"Right", {TaskbarPosition::Right, Rect{1230, 0, 1280, 1024}}, QPoint(960, 1024), false}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST(TaskbarPositionTest, EdgeIsTheSideWhereTheWorkAreaStopsShort) {
    const Rect screen{0, 0, 1280, 1024};
    struct Case {
        Rect work;
        int edge;
        Rect bar;
    } cases[] = {
        {{0, 0, 1280, 984}, TaskbarPosition::Bottom, {0, 984, 1280, 1024}},
        {{0, 30, 1280, 1024}, TaskbarPosition::Top, {0, 0, 1280, 30}},
        {{50, 0, 1280, 1024}, TaskbarPosition::Left, {0, 0, 50, 1024}},
        {{0, 0, 1230, 1024}, TaskbarPosition::Right, {1230, 0, 1280, 1024}},
        // No panel: an empty one along the work area's bottom, so toasts rise from its bottom-right corner.
        {{0, 0, 1280, 1024}, TaskbarPosition::Bottom, {0, 1024, 1280, 1024}},
    };
    for (const Case& c : cases) {
        const TaskbarPosition position = taskbarPositionOf(screen, c.work);
        EXPECT_EQ(position.edge, c.edge);
        EXPECT_EQ(position.rect, c.bar) << position.rect.left << "," << position.rect.top << ","
                                        << position.rect.right << "," << position.rect.bottom;
    }
}

/// On the real desktop (no panel) the toasts rise from the bottom-right corner of the work area.
TEST(NotificationStackTest, RealDesktopStacksFromTheWorkAreasCorner) {
    CommandRecorder recorder;
    ManualTimerSource* source = nullptr;
    CommonTimerRegistry timers = manualTimers(source);
    NotificationStack stack(&recorder, timers);
    stack.addChat(contactNamed("ann@example.org", "Ann Lee"),
                  String(u"A message long enough to wrap onto more than one line of the toast, and then some more "
                         u"words so that it needs the fourth line and is cut there without showing this end"));
    stack.addVideoCall(contactNamed("bob@example.org", "Bob Stone"));
    ASSERT_TRUE(waitShown(stack));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect oldest = stack.shown()[0]->geometry();
    EXPECT_EQ(oldest.right(), work.right());
    EXPECT_EQ(oldest.bottom(), work.bottom());
    EXPECT_EQ(stack.shown()[0]->bodyText().lines().count(), 4);
    const Rect area = stack.stackRect();
    for (Notification* toast : stack.shown()) {
        toast->repaint();
    }
    QGuiApplication::sync();
    QScreen* screen = QGuiApplication::primaryScreen();
    testsupport::saveScreenshot(
        screen->grabWindow(0, area.left - 10, area.top - 10, area.width() + 20, area.height() + 20).toImage(),
        QStringLiteral("toasts_work_area_corner"));
}

TEST(NotificationStackTest, RoomToastIsTitledByTheNickOrTheRoomsJid) {
    Toasts toasts;
    const RosterElementContainer room = contactNamed("lounge@rooms.example.org", "");
    toasts.stack.addGroupChat(room, RosterElementContainer(), String(u"lounge@rooms.example.org/Ann Lee"),
                              String(u"hi all"));
    toasts.stack.addGroupChat(room, RosterElementContainer(), String(u"lounge@rooms.example.org"),
                              String(u"topic changed"));
    EXPECT_EQ(toasts.titles(), (std::vector<std::string>{"Ann Lee", "lounge@rooms.example.org"}));
    // The toast is about the room: a click opens the room's chat.
    toasts.stack.onNotificationButton(toasts.stack.shown()[0], kToastBodyClick);
    EXPECT_EQ(toasts.recorder.commands, std::vector<std::string>{"lounge@rooms.example.org 55006"});
}

}  // namespace
}  // namespace quorvalen

// Seeded, reproducible sequences of random user steps on stacks of chats, with the program's controller and
// real chat windows under openbox, the real pointer and keys: clicks and double-clicks on titles, the close
// and minimize buttons, Escape, the grip and the window manager's resizes, maximize and restore, tearing a
// chat off and docking a stack, lines arriving for open chats and for new ones, stacks dragged low or to the
// right edge. After every step every stack has one active chat (an open one whenever one is open), drawn so,
// naming the window and holding the keys while the window is active (a stack whose chats arrived by lines
// alone has none until the user first activates it); its chats tile its window, and the window is on the
// work area. A failure names the seed and the step (QUORVALEN_SEED=n runs that seed alone).
#include "ChatStacksOnScreen.h"

#include "support/SeededRuns.h"
#include "support/X11Properties.h"

#include "platform/WindowHelpers.h"


#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

using testsupport::waitFor;
using namespace stacktest;

/// The jids of the run's chats: four contacts and a room.
constexpr const char16_t* kChats[] = {u"bob@example.org", u"carol@example.org", u"dave@example.org",
                                      u"erin@example.org", u"talk@conference.example.org"};

/// Counts the button and key releases the program's windows have handled: once a step's last release is
/// counted, the program has seen all of the step's input (the X server has it once xdotool returns, the
/// program only a moment later).
class InputSeen : public QObject {
public:
    int releases = 0;
    int keyReleases = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched->isWindowType() && event->spontaneous()) {
            releases += event->type() == QEvent::MouseButtonRelease ? 1 : 0;
            keyReleases += event->type() == QEvent::KeyRelease ? 1 : 0;
        }
        return QObject::eventFilter(watched, event);
    }
};

class ChatStackSequenceTest : public ChatStacksOnScreen {
protected:
    void SetUp() override {
        ChatStacksOnScreen::SetUp();
        connection_ = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection_), 0);
        qApp->installEventFilter(&seen_);
    }

    void TearDown() override {
        qApp->removeEventFilter(&seen_);
        ChatStacksOnScreen::TearDown();
        xcb_disconnect(connection_);
    }

    /// What the step just made has to have reached the program before the stacks are checked: so many more
    /// releases of buttons and keys, and the condition (a window manager's answer).
    void expect(int releases, int keyReleases, std::function<bool()> answered = {}) {
        releasesDue_ = seen_.releases + releases;
        keyReleasesDue_ = seen_.keyReleases + keyReleases;
        answered_ = std::move(answered);
    }
    bool stepSeen() const {
        return seen_.releases >= releasesDue_ && seen_.keyReleases >= keyReleasesDue_ && (!answered_ || answered_());
    }

    /// Every chat window goes, with its stack, and the chats start again closed and read.
    void closeEverything() {
        chats->destroyAll();
        for (WindowStack* stack : WindowStack::all()) {
            WindowStack::destroy(stack);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const char16_t* jid : kChats) {
            contact(jid)->chatOpen = false;
            contact(jid)->unread = false;
        }
        settings.chatWindowRect = WindowRect{};
    }

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    int between(int low, int high) { return low >= high ? low : std::uniform_int_distribution<int>(low, high)(random_); }
    template <typename T>
    T pickOf(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
    }

    int workRight() const { return work.x() + work.width(); }
    int workBottom() const { return work.y() + work.height(); }

    /// The stacks on the screen (not minimized), with at least one chat.
    std::vector<WindowStack*> shownStacks() const {
        std::vector<WindowStack*> shown;
        for (WindowStack* stack : WindowStack::all()) {
            if (!stack->members().empty() && !stack->window()->isMinimized() && stack->window()->isVisible()) {
                shown.push_back(stack);
            }
        }
        return shown;
    }
    /// Normal stacks: neither minimized nor maximized.
    std::vector<WindowStack*> normalStacks() const {
        std::vector<WindowStack*> normal;
        for (WindowStack* stack : shownStacks()) {
            if (!stack->window()->isMaximized()) {
                normal.push_back(stack);
            }
        }
        return normal;
    }
    /// The chats of shown stacks whose title a user sees on the screen, no other window over it.
    std::vector<ChatView*> reachableChats() const {
        std::vector<ChatView*> reachable;
        for (WindowStack* stack : shownStacks()) {
            for (QWidget* member : stack->members()) {
                auto* view = static_cast<ChatView*>(member);
                if (work.contains(onCaption(*view)) && isWidgetAreaUnobscured(view->caption())) {
                    reachable.push_back(view);
                }
            }
        }
        return reachable;
    }
    static bool reachable(ChatView* view) {
        return isWidgetAreaUnobscured(view->caption());
    }
    static std::string name(const ChatView* view) { return view->contact()->name.toUtf8(); }
    static std::string where(const QRect& g) {
        return std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
               std::to_string(g.height());
    }

    /// The server has the window where Qt has it (a window manager answers moves and sizes a moment later).
    bool settledOnServer(QWidget* window) {
        const QRect g = window->geometry();
        return testsupport::serverGeometry(connection_, static_cast<xcb_window_t>(window->winId())) ==
               testsupport::ServerGeometry{g.x(), g.y(), g.width(), g.height()};
    }

    /// What must hold after every step, for every stack; the first thing found wrong, else "".
    std::string wrongNow() {
        if (QGuiApplication::mouseButtons() != Qt::NoButton) {
            return "a button is still held";
        }
        for (WindowStack* stack : WindowStack::all()) {
            if (stack->members().empty()) {
                return "an empty stack is left";
            }
            QWidget* window = stack->window();
            const auto* active = static_cast<const ChatView*>(stack->activeWindow());
            if (active == nullptr) {
                // A stack of chats no user activated yet (opened by lines arriving) has none until then.
                if (window->isActiveWindow()) {
                    return "an active stack window without an active chat";
                }
                continue;
            }
            bool anyOpen = false;
            for (const QWidget* member : stack->members()) {
                anyOpen = anyOpen || !static_cast<const ChatView*>(member)->isCollapsed();
            }
            if (anyOpen && active->isCollapsed()) {
                return "the collapsed " + name(active) + " is active beside an open chat";
            }
            if (window->windowTitle().toStdString() != name(active)) {
                return "the window is titled " + window->windowTitle().toStdString() + ", not " + name(active);
            }
            if (window->isMinimized()) {
                continue;
            }
            const bool windowActive = window->isActiveWindow();
            for (const QWidget* member : stack->members()) {
                const auto* view = static_cast<const ChatView*>(member);
                if (view->caption()->active() != (windowActive && view == active) ||
                    view->isActive() != (windowActive && view == active)) {
                    return name(view) + (view->isActive() ? " is drawn active" : " is not drawn active");
                }
            }
            if (windowActive) {
                // In its input, or where a click of the user's put them in it (its page, on a window that
                // covered the title the step aimed at).
                const QWidget* focus = QApplication::focusWidget();
                const bool inActive = focus != nullptr && (focus == active || active->isAncestorOf(focus)) &&
                                      focus->isEnabled() && focus->isVisible();
                if (!inActive) {
                    return "the keys go to " + (focus == nullptr ? std::string("nowhere") : focus->objectName().toStdString()) +
                           ", not to " + name(active);
                }
            }
            if (const ::testing::AssertionResult tiles = tiled(stack); !tiles) {
                return tiles.message();
            }
            const QRect g = window->geometry();
            const bool onWorkArea = window->isMaximized() ? g == work
                                    : g.height() > work.height()
                                        ? g.y() == work.y() && g.x() >= work.x() && g.x() + g.width() <= workRight()
                                        : work.contains(g);
            if (!onWorkArea) {
                return "a stack at " + where(g) + " leaves the work area";
            }
            if (!settledOnServer(window)) {
                return "not settled on the server";
            }
        }
        for (const char16_t* jid : kChats) {
            if (const ChatView* chat = view(jid); chat != nullptr && chat->isVisible() && !chat->isInStack()) {
                return name(chat) + " shows in no stack";
            }
        }
        return "";
    }

    /// Everything about the stacks, for a failure's message.
    std::string stacksNow() const {
        std::string text;
        for (const WindowStack* stack : WindowStack::all()) {
            const QWidget* window = stack->window();
            const bool viewable = testsupport::isViewable(connection_, static_cast<xcb_window_t>(window->winId()));
            text += "\n  [" + where(window->geometry()) + (window->isMaximized() ? " maximized" : "") +
                    (window->isMinimized() ? " minimized" : "") + (window->isActiveWindow() ? " active" : "") +
                    (viewable ? "" : " unmapped") + ":";
            for (const QWidget* member : stack->members()) {
                const auto* view = static_cast<const ChatView*>(member);
                text += " " + name(view) + (view->isCollapsed() ? " (collapsed)" : " " + std::to_string(view->height())) +
                        (stack->activeWindow() == view ? "*" : "");
            }
            text += "]";
        }
        const QWidget* focus = QApplication::focusWidget();
        return text + "\n  keys: " + (focus == nullptr ? "nowhere" : focus->objectName().toStdString());
    }

    // The user's steps. Each does what a user would and says what it did, or returns "" when nothing on the
    // screen allows it now.

    std::string titleClick(bool twice) {
        const std::vector<ChatView*> chats = reachableChats();
        if (chats.empty()) {
            return "";
        }
        ChatView* chat = pickOf(chats);
        expect(twice ? 2 : 1, 0);
        const bool clicked = twice ? testsupport::multiClickAt(onCaption(*chat), 2)
                                   : testsupport::clickAt(onCaption(*chat));
        return clicked ? std::string(twice ? "double-click" : "click") + " on the title of " + name(chat) : "";
    }

    std::string captionButton(bool close) {
        const std::vector<ChatView*> chats = reachableChats();
        if (chats.empty()) {
            return "";
        }
        ChatView* chat = pickOf(chats);
        const Rect button = close ? chat->caption()->closeRect() : chat->caption()->minimizeRect();
        QWidget* window = chat->window();
        // Closed once out of its stack (the button closes it from the event loop); minimized once the window
        // manager has taken the window off the screen and the program has seen it go (a restore that comes
        // before that would leave the program taking the window for minimized).
        expect(1, 0, [this, chat, window, close] {
            return close ? !chat->isInStack()
                         : !testsupport::isViewable(connection_, static_cast<xcb_window_t>(window->winId())) &&
                               !window->isActiveWindow();
        });
        return testsupport::clickAt(onButton(*chat, button))
                   ? std::string(close ? "close" : "minimize") + " button of " + name(chat)
                   : "";
    }

    std::string restore() {
        std::vector<WindowStack*> minimized;
        for (WindowStack* stack : WindowStack::all()) {
            if (stack->window()->isMinimized()) {
                minimized.push_back(stack);
            }
        }
        if (minimized.empty()) {
            return "";
        }
        WindowStack* stack = pickOf(minimized);
        expect(0, 0, [this, stack] {
            return !stack->window()->isMinimized() &&
                   testsupport::isViewable(connection_, static_cast<xcb_window_t>(stack->window()->winId()));
        });
        // Where a user's pointer is when the task bar restores a window.
        return testsupport::movePointer(QPoint(workRight() - 2, workBottom() - 2)) &&
                       testsupport::xdotool({"windowactivate", std::to_string(stack->window()->winId())})
                   ? "restore of the stack of " + name(static_cast<ChatView*>(stack->members().front()))
                   : "";
    }

    std::string escape() {
        const QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr) {
            return "";
        }
        expect(0, 1);
        return testsupport::xdotool({"key", "Escape"}) ? "Escape in " + focus->objectName().toStdString() : "";
    }

    std::string grip() {
        std::vector<ChatView*> open;
        for (WindowStack* stack : normalStacks()) {
            for (QWidget* member : stack->members()) {
                auto* view = static_cast<ChatView*>(member);
                const QPoint corner = screenGeometry(*view).bottomRight() - QPoint(2, 2);
                if (!view->isCollapsed() && work.contains(corner) && isWidgetAreaUnobscured(view)) {
                    open.push_back(view);
                }
            }
        }
        if (open.empty()) {
            return "";
        }
        ChatView* chat = pickOf(open);
        const QRect window = chat->window()->geometry();
        const QPoint corner = screenGeometry(*chat).bottomRight() - QPoint(2, 2);
        const int dx = between(-60, std::min(60, workRight() - (window.x() + window.width())));
        const int dy = between(-60, std::min(60, workBottom() - (window.y() + window.height())));
        expect(1, 0);
        return drag(corner, QPoint(dx, dy))
                   ? "grip of " + name(chat) + " dragged by " + std::to_string(dx) + "," + std::to_string(dy)
                   : "";
    }

    std::string windowManagerResize() {
        const std::vector<WindowStack*> stacks = normalStacks();
        if (stacks.empty()) {
            return "";
        }
        WindowStack* stack = pickOf(stacks);
        QWidget* window = stack->window();
        const QSize least = stack->leastSize();
        const int width = between(least.width(), workRight() - window->x());
        const int height = between(least.height(), workBottom() - window->y());
        expect(0, 0, [window, width, height] {
            return window->size() == QSize(width, height).expandedTo(window->minimumSize());
        });
        return askSize(window, QSize(width, height)) ? "window manager sizes the stack of " +
                                                           name(static_cast<ChatView*>(stack->members().front())) +
                                                           " " + std::to_string(width) + "x" + std::to_string(height)
                                                     : "";
    }

    std::string maximizeOrRestore() {
        const std::vector<WindowStack*> stacks = shownStacks();
        if (stacks.empty()) {
            return "";
        }
        WindowStack* stack = pickOf(stacks);
        const bool maximize = !stack->window()->isMaximized();
        QWidget* window = stack->window();
        expect(0, 0, [window, maximize] { return window->isMaximized() == maximize; });
        testsupport::requestMaximized(connection_, static_cast<xcb_window_t>(window->winId()), maximize);
        return std::string(maximize ? "maximize" : "restore from maximized") + " of the stack of " +
               name(static_cast<ChatView*>(stack->members().front()));
    }

    std::string tearOff() {
        std::vector<ChatView*> lower;
        for (WindowStack* stack : normalStacks()) {
            for (std::size_t i = 1; i < stack->members().size(); ++i) {
                auto* view = static_cast<ChatView*>(stack->members()[i]);
                if (work.contains(onCaption(*view)) && reachable(view)) {
                    lower.push_back(view);
                }
            }
        }
        if (lower.empty()) {
            return "";
        }
        ChatView* chat = pickOf(lower);
        const WindowStack* stack = WindowStack::find(chat);
        const QRect from = screenGeometry(*chat);
        const int torn = stack->top() + (stack->bottom() - stack->top()) - from.y();
        if (torn > work.height()) {
            return "";
        }
        // Somewhere the torn stack fits on the work area, far enough to tear it off.
        QPoint to(between(work.x(), workRight() - from.width()), between(work.y(), workBottom() - torn));
        if (std::abs(to.y() - from.y()) <= 20 && std::abs(to.x() - from.x()) <= from.width() * 3 / 4 + 5) {
            to.setY(to.y() > from.y() ? std::min(workBottom() - torn, from.y() + 40) : std::max(work.y(), from.y() - 40));
            if (std::abs(to.y() - from.y()) <= 20) {
                return "";
            }
        }
        expect(1, 0);
        return drag(onCaption(*chat), to - from.topLeft()) ? "tear-off of " + name(chat) : "";
    }

    std::string dock() {
        const std::vector<WindowStack*> stacks = normalStacks();
        if (stacks.size() < 2) {
            return "";
        }
        WindowStack* dragged = pickOf(stacks);
        if (!reachable(static_cast<ChatView*>(dragged->firstWindow()))) {
            return "";
        }
        // A stack takes another in when its bottom chat shows; the dragged stack fits under it on the work
        // area (where the user lets it go, whether it docks or not).
        const int height = dragged->bottom() - dragged->top();
        std::vector<WindowStack*> targets;
        for (WindowStack* stack : stacks) {
            if (stack != dragged && stack->bottom() + 10 + height <= workBottom() &&
                isWidgetAreaUnobscured(stack->members().back())) {
                targets.push_back(stack);
            }
        }
        if (targets.empty()) {
            return "";
        }
        const WindowStack* target = pickOf(targets);
        ChatView* top = static_cast<ChatView*>(dragged->firstWindow());
        // Its top 10 pixels under the target's bottom, over the target's left part: it docks as dragged, and
        // joins the target on release.
        const int width = dragged->right() - dragged->left();
        const QPoint to(std::min(target->left() + 10, workRight() - width), target->bottom() + 10);
        if (to.x() + width / 4 >= target->right() || to.x() + width * 3 / 4 <= target->left()) {
            return "";  // it would not reach over the target's width from a place on the work area
        }
        expect(1, 0);
        return drag(onCaption(*top), to - QPoint(dragged->left(), dragged->top()))
                   ? "dock of the stack of " + name(top) + " under the stack of " +
                         name(static_cast<ChatView*>(target->firstWindow()))
                   : "";
    }

    std::string dragTo(bool low) {
        const std::vector<WindowStack*> stacks = normalStacks();
        if (stacks.empty()) {
            return "";
        }
        WindowStack* stack = pickOf(stacks);
        const QRect g = stack->window()->geometry();
        ChatView* top = static_cast<ChatView*>(stack->firstWindow());
        QPoint by;
        if (low) {
            by = QPoint(0, workBottom() - between(0, 30) - (g.y() + g.height()));
        } else {
            by = QPoint(workRight() - between(0, 30) - (g.x() + g.width()), 0);
        }
        if (by.manhattanLength() < 8 || !work.contains(onCaption(*top)) || !reachable(top)) {
            return "";
        }
        expect(1, 0);
        return drag(onCaption(*top), by) ? std::string(low ? "drag low" : "drag to the right edge") +
                                                 " of the stack of " + name(top)
                                           : "";
    }

    std::string lineArrives() {
        std::vector<const char16_t*> shown;
        for (const char16_t* jid : kChats) {
            if (const ChatView* chat = view(jid); chat != nullptr && chat->isInStack()) {
                shown.push_back(jid);
            }
        }
        if (shown.empty()) {
            return "";
        }
        const char16_t* jid = pickOf(shown);
        chats->onMessage(jid, String(u"a line"));
        return "a line for " + name(view(jid));
    }

    std::string newChat() {
        std::vector<const char16_t*> closed;
        for (const char16_t* jid : kChats) {
            if (const ChatView* chat = view(jid); chat == nullptr || !chat->isInStack()) {
                closed.push_back(jid);
            }
        }
        if (closed.empty()) {
            return "";
        }
        const char16_t* jid = pickOf(closed);
        if (pick(2) == 0) {
            chats->onMessage(jid, String(u"hello"));
            return "a new chat's first line from " + String(jid).toUtf8();
        }
        chats->showChatView(contact(jid), true);
        return "a new chat opened from the contact list: " + String(jid).toUtf8();
    }

    std::string clickElsewhere() {
        expect(1, 0);
        return testsupport::clickAt(mainStandIn->geometry().center()) ? "click on the main window" : "";
    }

    /// A drag of the user's; one that could not be made fails the run (the steps stay on the screen).
    bool drag(QPoint from, QPoint by) {
        if (dragBy(from, by)) {
            return true;
        }
        ADD_FAILURE() << "the pointer could not drag from " << from.x() << "," << from.y() << " by " << by.x() << ","
                      << by.y();
        return false;
    }

    /// One random step, by weight among those the screen allows now.
    std::string step() {
        struct Kind {
            int weight;
            std::function<std::string()> run;
        };
        const std::vector<Kind> kinds = {
            {6, [&] { return titleClick(false); }},  {2, [&] { return titleClick(true); }},
            {2, [&] { return captionButton(true); }}, {1, [&] { return captionButton(false); }},
            {2, [&] { return restore(); }},          {2, [&] { return escape(); }},
            {2, [&] { return grip(); }},             {2, [&] { return windowManagerResize(); }},
            {1, [&] { return maximizeOrRestore(); }}, {2, [&] { return tearOff(); }},
            {2, [&] { return dock(); }},             {3, [&] { return lineArrives(); }},
            {3, [&] { return newChat(); }},          {1, [&] { return dragTo(true); }},
            {1, [&] { return dragTo(false); }},      {1, [&] { return clickElsewhere(); }},
        };
        int total = 0;
        for (const Kind& kind : kinds) {
            total += kind.weight;
        }
        for (int tries = 0; tries < 20; ++tries) {
            int at = pick(total);
            for (const Kind& kind : kinds) {
                at -= kind.weight;
                if (at < 0) {
                    expect(0, 0);
                    if (std::string did = kind.run(); !did.empty()) {
                        return did;
                    }
                    break;
                }
            }
        }
        expect(0, 0);
        return newChat();
    }

    std::mt19937 random_;
    InputSeen seen_;
    int releasesDue_ = 0;
    int keyReleasesDue_ = 0;
    std::function<bool()> answered_;
    xcb_connection_t* connection_ = nullptr;
};

TEST_F(ChatStackSequenceTest, SeededUserStepsKeepOneActiveChatAndTheStacksTiledOnTheWorkArea) {
    constexpr int kSteps = 200;
    placeMainWindow(QRect(work.x() + work.width() - 300, work.y() + 40, 260, 600));
    for (const unsigned seed : testsupport::seedsToRun(3)) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        random_.seed(seed);
        closeEverything();
        std::string last = "the start";
        bool held = true;
        for (int number = 1; number <= kSteps && held; ++number) {
            expect(0, 0);
            const std::string did = number <= 3 ? newChat() : step();
            std::string wrong = "the step's input did not reach the program";
            // What the step's events posted for later (a close, the end of a drag's hold on the pointer) runs
            // before the stacks are checked and the next step starts.
            held = waitFor([&] { return stepSeen(); }) && waitFor([&] {
                       QCoreApplication::processEvents();
                       QCoreApplication::processEvents();
                       wrong = wrongNow();
                       return wrong.empty();
                   });
            if (!held) {
                const QString picture = QStringLiteral("chat_stack_sequence_seed_%1_step_%2").arg(seed).arg(number);
                testsupport::saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), picture);
                ADD_FAILURE() << "seed " << seed << ", step " << number << " (" << did << ", after " << last
                              << "): " << wrong << stacksNow() << "\n  rerun: QUORVALEN_SEED=" << seed;
            }
            last = did;
        }
        if (held) {
            EXPECT_TRUE(testsupport::saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                                                    QStringLiteral("chat_stack_sequence_seed_%1_end").arg(seed)));
        }
    }
    closeEverything();
}

}  // namespace
}  // namespace quorvalen

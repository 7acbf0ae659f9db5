// Seeded, reproducible sequences of random user steps on stacks of chats, with the program's controller and
// real chat windows under openbox, the real pointer and keys: clicks and double-clicks on titles, the close
// and minimize buttons, Escape (also while a chat is torn off, the button still held), the grip and the window
// manager's resizes, maximize in one or both directions and restore, tearing a chat off (also off a maximized
// stack) and docking a stack, keys typed at once after such a drag, lines arriving for open chats and for new
// ones, stacks dragged low or to the right edge. Each step says what it must do and is checked for it (a
// click on a collapsed title opens that chat, one on the active open chat's title folds it, a press that
// activates a window does no more, the minimize button and the restore bring the same chat back, a tear-off
// makes a stack of its own, a dock joins two, a line changes no stack). After every step every stack has one
// active chat (an open one whenever one is open), drawn so, naming the window and holding the keys while the
// window is active (a stack whose chats arrived by lines alone has none until the user first activates it);
// its chats tile its window; every place the program asked the window to take lay on the work area, and the
// window is there now. A failure names the seed and the step (QUORVALEN_SEED=n runs that seed alone).
#include "ChatStacksOnScreen.h"
#include "StackSequenceWatches.h"

#include "support/SeededRuns.h"
#include "support/X11Properties.h"

#include "platform/WindowHelpers.h"
#include "ui/toolkit/StackWindow.h"
#include "ui/views/PreTranslationFilter.h"
#include "ui/views/PreTranslationTargets.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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

/// The main window's part in the program's routing of input (PreTranslationFilter): the stand-in of the main
/// window, and the chat windows' inputs, which take the keys once a click released in a chat has been handled.
class SequenceTargets : public PreTranslationTargets {
public:
    explicit SequenceTargets(const std::unique_ptr<QWidget>& mainWindow) : main_(mainWindow) {}
    QWidget* mainWindow() const override { return main_.get(); }
    QWidget* contactList() const override { return nullptr; }
    bool contactListHasSelection() const override { return false; }
    QWidget* searchEdit() const override { return nullptr; }
    QWidget* renameEdit() const override { return nullptr; }
    QWidget* statusEdit() const override { return nullptr; }
    QWidget* hoverCard() const override { return nullptr; }
    QWidget* chatInputFor(QWidget* widget) const override { return ChatView::inputAfterClickIn(widget); }

private:
    const std::unique_ptr<QWidget>& main_;
};

class ChatStackSequenceTest : public ChatStacksOnScreen {
protected:
    /// What the test knows of a chat in a normal window: whether it is collapsed, and its height open there.
    struct NormalShape {
        bool collapsed = false;
        int height = 0;
    };

    void SetUp() override {
        ChatStacksOnScreen::SetUp();
        connection_ = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection_), 0);
        echo_ = std::make_unique<testsupport::WindowManagerEcho>(connection_);
        watches_.setWorkArea(work);
        qApp->installEventFilter(&watches_);
        // The program routes the input of its windows as the real one does: a click released in a chat gives
        // that chat's input the keys, unless it minimized or closed the chat.
        qApp->installEventFilter(&routing_);
    }

    void TearDown() override {
        qApp->removeEventFilter(&routing_);
        qApp->removeEventFilter(&watches_);
        StackWindow::setActivationRequest(nullptr);
        ChatStacksOnScreen::TearDown();
        echo_.reset();
        xcb_disconnect(connection_);
    }

    /// What the step just made has to have reached the program before the stacks are checked: so many more
    /// releases of buttons and keys, and the condition (a window manager's answer).
    void expect(int releases, int keyReleases, std::function<bool()> answered = {}) {
        releasesDue_ = watches_.releases + releases;
        keyReleasesDue_ = watches_.keyReleases + keyReleases;
        answered_ = std::move(answered);
    }
    bool stepSeen() const {
        return watches_.releases >= releasesDue_ && watches_.keyReleases >= keyReleasesDue_ &&
               (!answered_ || answered_());
    }
    /// What the step must have done, checked once its input has reached the program: "" when it did, else
    /// what is wrong.
    void must(std::function<std::string()> did) { did_ = std::move(did); }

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
        activeAtMinimize_.clear();
        normalWidths_.clear();
        lastNormal_.clear();
        beforeMaximize_.clear();
    }

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    int between(int low, int high) { return low >= high ? low : std::uniform_int_distribution<int>(low, high)(random_); }
    template <typename T>
    T pickOf(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
    }

    int workRight() const { return work.x() + work.width(); }
    int workBottom() const { return work.y() + work.height(); }

    xcb_window_t xid(const WindowStack* stack) const { return static_cast<xcb_window_t>(stack->window()->winId()); }
    /// The directions the window manager keeps the stack's window maximized in, as the server has them.
    testsupport::MaximizedOn maximizedOn(const WindowStack* stack) const {
        return testsupport::maximizedOn(connection_, xid(stack));
    }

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
    /// Normal stacks: neither minimized nor maximized in any direction.
    std::vector<WindowStack*> normalStacks() const {
        std::vector<WindowStack*> normal;
        for (WindowStack* stack : shownStacks()) {
            if (!stack->window()->isMaximized() && !maximizedOn(stack).any()) {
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
    /// The window of the chat's stack is the active one. (A drag's press activates the window it starts in,
    /// so this holds whether or not the drag carried the chat into another stack.)
    static bool windowActivated(const ChatView* chat) {
        const WindowStack* stack = WindowStack::find(chat);
        return stack != nullptr && stack->window()->isActiveWindow();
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
        return testsupport::geometryOnServer(connection_, *window) == window->geometry();
    }

    /// Every stack's window, its chats and whether each is collapsed: what a step that changes no stack
    /// leaves as it was. (Not the active chat: the window manager may still be activating a window, the first
    /// chat of which then takes the role, after a close in the step before.)
    std::string shapes() const {
        std::string text;
        for (const WindowStack* stack : WindowStack::all()) {
            text += "[" + where(stack->window()->geometry());
            for (const QWidget* member : stack->members()) {
                const auto* view = static_cast<const ChatView*>(member);
                text += " " + name(view) + (view->isCollapsed() ? "-" : "+");
            }
            text += "]";
        }
        return text;
    }

    /// What must hold after every step, for every stack; the first thing found wrong, else "".
    std::string wrongNow() {
        if (QGuiApplication::mouseButtons() != Qt::NoButton) {
            return "a button is still held";
        }
        if (QWidget::mouseGrabber() != nullptr) {
            return "the pointer is held by " + QWidget::mouseGrabber()->objectName().toStdString();
        }
        if (!watches_.offWorkArea().empty()) {
            return watches_.offWorkArea();
        }
        const Vector<WindowStack*> all = WindowStack::all();
        std::erase_if(normalWidths_, [&](const auto& entry) {
            return std::find(all.begin(), all.end(), entry.first) == all.end();
        });
        std::erase_if(beforeMaximize_, [&](const auto& entry) {
            return std::find(all.begin(), all.end(), entry.first) == all.end();
        });
        for (WindowStack* stack : WindowStack::all()) {
            if (stack->members().empty()) {
                return "an empty stack is left";
            }
            QWidget* window = stack->window();
            // A window the program shows is on the screen once the window manager has mapped it where the
            // program put it: until then a click aimed at a title under its place lands on that title, and a
            // moment later on the new window (a chat's first line shows its window without activating it).
            if (window->isVisible() && !window->isMinimized() &&
                (!testsupport::isViewable(connection_, xid(stack)) || !settledOnServer(window))) {
                return "a stack window not yet on the screen where the program put it";
            }
            const auto* active = static_cast<const ChatView*>(stack->activeWindow());
            if (active == nullptr) {
                // A stack of chats no user activated yet (opened by lines arriving) has none until then; its
                // chats are placed, and have shapes a maximize gives back, all the same.
                if (window->isActiveWindow()) {
                    return "an active stack window without an active chat";
                }
            } else {
                bool anyOpen = false;
                for (const QWidget* member : stack->members()) {
                    anyOpen = anyOpen || !static_cast<const ChatView*>(member)->isCollapsed();
                }
                if (anyOpen && active->isCollapsed()) {
                    return "the collapsed " + name(active) + " is active beside an open chat";
                }
                if (window->windowTitle().toStdString() != name(active)) {
                    return "the window is titled " + window->windowTitle().toStdString() + ", not " +
                           name(active);
                }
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
            const testsupport::MaximizedOn held = maximizedOn(stack);
            const bool onWorkArea =
                window->isMaximized() || (held.vertically && held.horizontally) ? g == work
                : g.height() > work.height()
                    ? g.y() == work.y() && g.x() >= work.x() && g.x() + g.width() <= workRight()
                    : work.contains(g);
            if (!onWorkArea) {
                return "a stack at " + where(g) + " leaves the work area";
            }
            if (held.vertically && (g.y() != work.y() || g.height() != work.height())) {
                return "a stack maximized vertically at " + where(g);
            }
            if (held.horizontally && (g.x() != work.x() || g.width() != work.width())) {
                return "a stack maximized horizontally at " + where(g);
            }
            if (!window->isMaximized() && !held.any()) {
                normalWidths_[stack] = g.width();
                for (const QWidget* member : stack->members()) {
                    const auto* view = static_cast<const ChatView*>(member);
                    NormalShape& shape = lastNormal_[member];
                    shape.collapsed = view->isCollapsed();
                    if (!view->isCollapsed()) {
                        shape.height = view->height();
                    }
                }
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
            const bool viewable = testsupport::isViewable(connection_, xid(stack));
            const testsupport::MaximizedOn held = maximizedOn(stack);
            text += "\n  [" + where(window->geometry()) + (window->isMaximized() ? " maximized" : "") +
                    (held.vertically && !window->isMaximized() ? " maximized vertically" : "") +
                    (held.horizontally && !window->isMaximized() ? " maximized horizontally" : "") +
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

    // The user's steps. Each does what a user would, says what it did and what it must have done, or returns
    // "" when nothing on the screen allows it now.

    std::string titleClick(bool twice) {
        const std::vector<ChatView*> chats = reachableChats();
        if (chats.empty()) {
            return "";
        }
        ChatView* chat = pickOf(chats);
        WindowStack* stack = WindowStack::find(chat);
        const QPoint at = onCaption(*chat);
        const bool wasFirst = stack->isFirst(chat);
        // What the program knows as the press comes decides what it may do (the window manager may activate
        // a window between the step's start and its press, as it does after a close).
        struct AtPress {
            bool seen = false;
            bool collapsed = false;
            bool windowActive = false;
            bool activeChat = false;
            bool fresh = false;
            std::string states;
        };
        auto press = std::make_shared<AtPress>();
        watches_.atPress([=, this] {
            press->seen = true;
            press->collapsed = chat->isCollapsed();
            press->windowActive = stack->window()->isActiveWindow();
            press->activeChat = stack->activeWindow() == chat;
            press->fresh = watches_.freshlyActivated(stack->window());
            press->states = collapsedStates(stack);
        });
        expect(twice ? 2 : 1, 0);
        must([=]() -> std::string {
            const WindowStack* now = WindowStack::find(chat);
            if (now == nullptr) {
                return std::string("the chat clicked left its stack");
            }
            if (now != stack) {
                // Its stack's top title let go right under another stack: that one took the stack in, and
                // the stack is gone.
                return wasFirst ? std::string() : "the chat clicked moved to another stack";
            }
            if (!press->seen) {
                return std::string("no press reached the program");
            }
            const std::string after = collapsedStates(stack);
            followMaximizedChange(stack, chat, press->collapsed, after == press->states);
            if (press->collapsed) {
                return chat->isCollapsed() || stack->activeWindow() != chat ? "the collapsed chat clicked did not open"
                                                                            : "";
            }
            if (press->windowActive && press->activeChat) {
                // A press on a window the window system activated with no input since (through the task bar,
                // under a resting pointer, or as it put the window in front itself, with the pointer on its way)
                // is taken for the press that activated it: it only activates. Whether such an activation was the
                // window system's own or the program's (which does not count) the test cannot tell. The one
                // open chat of a window whose height the window manager holds opens again as it folds, to fill
                // the window.
                const bool mayOnlyActivate = press->fresh;
                const bool refills = (stack->window()->isMaximized() || maximizedOn(stack).vertically) &&
                                     std::count(press->states.begin(), press->states.end(), '+') == 1;
                if (chat->isCollapsed() || ((mayOnlyActivate || refills) && after == press->states)) {
                    return std::string();
                }
                return "the active open chat clicked did not fold: " + after;
            }
            // The press activated the window or the chat: it does no more.
            if (stack->activeWindow() != chat || after != press->states) {
                return "a click that activates did more: " + press->states + " -> " + after;
            }
            return std::string();
        });
        const bool clicked = twice ? testsupport::multiClickAt(at, 2) : testsupport::clickAt(at);
        return clicked ? std::string(twice ? "double-click" : "click") + " on the title of " + name(chat) : "";
    }

    /// The chats' collapsed states, top first ("-" collapsed, "+" open).
    static std::string collapsedStates(const WindowStack* stack) {
        std::string states;
        for (const QWidget* member : stack->members()) {
            states += static_cast<const ChatView*>(member)->isCollapsed() ? "-" : "+";
        }
        return states;
    }

    std::string captionButton(bool close) {
        const std::vector<ChatView*> chats = reachableChats();
        if (chats.empty()) {
            return "";
        }
        ChatView* chat = pickOf(chats);
        const Rect button = close ? chat->caption()->closeRect() : chat->caption()->minimizeRect();
        WindowStack* stack = WindowStack::find(chat);
        QWidget* window = chat->window();
        // Closed once out of its stack (the button closes it from the event loop); minimized once the window
        // manager has taken the window off the screen and the program has seen it go (a restore that comes
        // before that would leave the program taking the window for minimized).
        expect(1, 0, [this, chat, window, close] {
            return close ? !chat->isInStack()
                         : !testsupport::isViewable(connection_, static_cast<xcb_window_t>(window->winId())) &&
                               !window->isActiveWindow();
        });
        must([=, this]() -> std::string {
            if (close) {
                return chat->isVisible() ? std::string("the closed chat still shows") : std::string();
            }
            if (!window->isMinimized()) {
                return std::string("the stack is not minimized");
            }
            // The restore brings back the chat that is active now, with the keys.
            activeAtMinimize_[stack] = stack->activeWindow();
            return std::string();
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
        const auto remembered = activeAtMinimize_.find(stack);
        QWidget* wasActive = remembered != activeAtMinimize_.end() && stack->indexOf(remembered->second) >= 0
                                 ? remembered->second
                                 : nullptr;
        expect(0, 0, [this, stack] {
            return !stack->window()->isMinimized() && testsupport::isViewable(connection_, xid(stack));
        });
        must([=, this]() -> std::string {
            activeAtMinimize_.erase(stack);
            if (wasActive != nullptr && stack->activeWindow() != wasActive) {
                return "the restore brought back " +
                       (stack->activeWindow() != nullptr ? name(static_cast<ChatView*>(stack->activeWindow()))
                                                         : std::string("none")) +
                       ", not " + name(static_cast<ChatView*>(wasActive));
            }
            return std::string();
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
        ChatView* chat = nullptr;
        for (const char16_t* jid : kChats) {
            if (ChatView* view = this->view(jid); view != nullptr && focus == view->inputEdit() && view->contact()->network != 1) {
                chat = view;
            }
        }
        // Escape acts as it is pressed, and a chat it closes takes its window along: the key's release may
        // then reach no window of the program's.
        const int presses = watches_.keyPresses;
        expect(0, 0, [this, presses] { return watches_.keyPresses > presses; });
        must([=]() -> std::string {
            // Escape in a chat's input closes the chat (in a room's it only hides an occupant's card).
            return chat != nullptr && chat->isInStack() ? "Escape left " + name(chat) + " open" : std::string();
        });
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
        QWidget* window = chat->window();
        const QRect g = window->geometry();
        const QPoint corner = screenGeometry(*chat).bottomRight() - QPoint(2, 2);
        const int dx = between(-60, std::min(60, workRight() - (g.x() + g.width())));
        const int dy = between(-60, std::min(60, workBottom() - (g.y() + g.height())));
        const int height = std::max(chat->height() + dy, chat->minimumHeight());
        const int width = std::max(g.width() + dx, window->minimumWidth());
        expect(1, 0);
        must([=]() -> std::string {
            // The window's top stays; the chat and the window take the pointer's change of size.
            if (window->y() != g.y() || chat->height() != height || window->width() != width) {
                return "the grip gave " + where(window->geometry()) + " and the chat " + std::to_string(chat->height()) +
                       " from " + where(g) + ", not " + std::to_string(width) + " wide and the chat " +
                       std::to_string(height);
            }
            return std::string();
        });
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
        const bool maximize = !stack->window()->isMaximized() && !maximizedOn(stack).any();
        // Maximized in both directions, or in one, as the middle and right clicks on a window manager's
        // maximize button do.
        const auto directions = maximize ? pickOf(std::vector<testsupport::Maximize>{
                                               testsupport::Maximize::Both, testsupport::Maximize::Both,
                                               testsupport::Maximize::Vertically, testsupport::Maximize::Horizontally})
                                         : testsupport::Maximize::Both;
        QWidget* window = stack->window();
        // Judged once the window manager has handled the request whole: it changes the window's state before
        // its geometry, and a restore judged in between would find a window in no maximized state at its
        // maximized geometry, which the window manager changes a moment later.
        expect(0, 0, [this, stack, window, maximize, directions] {
            if (!echo_->answered()) {
                return false;
            }
            const testsupport::MaximizedOn held = maximizedOn(stack);
            if (!maximize) {
                // And the program has seen the window manager put the window where it asked for it back: a
                // size given before that is taken for one of the window manager's steps back, and no user
                // sizes a window so soon after a restore.
                return !held.any() && !window->isMaximized() && !stack->awaitsRestoreAnswer();
            }
            const QRect g = window->geometry();
            const bool tall = held.vertically && g.y() == work.y() && g.height() == work.height();
            const bool wide = held.horizontally && g.x() == work.x() && g.width() == work.width();
            switch (directions) {
            case testsupport::Maximize::Both: return window->isMaximized() && tall && wide;
            case testsupport::Maximize::Vertically: return tall;
            case testsupport::Maximize::Horizontally: return wide;
            }
            return false;
        });
        if (maximize) {
            // What the restore gives back: the chats' shapes in the normal window.
            std::map<const QWidget*, NormalShape>& before = beforeMaximize_[stack];
            before.clear();
            for (const QWidget* member : stack->members()) {
                if (const auto known = lastNormal_.find(member); known != lastNormal_.end()) {
                    before[member] = known->second;
                }
            }
        } else {
            const std::map<const QWidget*, NormalShape> before = beforeMaximize_[stack];
            beforeMaximize_.erase(stack);
            must([=, this]() -> std::string { return shapesAsBefore(stack, before); });
        }
        testsupport::requestMaximized(connection_, xid(stack), maximize, directions);
        echo_->ask();
        const char* how = !maximize                                          ? "restore from maximized"
                          : directions == testsupport::Maximize::Both       ? "maximize"
                          : directions == testsupport::Maximize::Vertically ? "maximize vertically"
                                                                             : "maximize horizontally";
        return std::string(how) + " of the stack of " + name(static_cast<ChatView*>(stack->members().front()));
    }

    /// A lower chat's title to drag off its stack, from a stack on the screen (maximized or not); with
    /// `escapable`, an open chat with a contact, which takes the keys torn off (Escape leaves a room open, and
    /// a collapsed chat hands the keys to an open one).
    ChatView* lowerChatToTear(bool escapable = false) {
        std::vector<ChatView*> lower;
        for (WindowStack* stack : shownStacks()) {
            for (std::size_t i = 1; i < stack->members().size(); ++i) {
                auto* view = static_cast<ChatView*>(stack->members()[i]);
                const bool takesEscape = view->contact()->network != 1 && !view->isCollapsed();
                if (work.contains(onCaption(*view)) && reachable(view) && (!escapable || takesEscape)) {
                    lower.push_back(view);
                }
            }
        }
        return lower.empty() ? nullptr : pickOf(lower);
    }

    /// Where a lower chat's title may be dragged to tear it off its stack: somewhere its chats fit on the work
    /// area (out of a maximized stack they take their own size, which may be as high or as wide as the work
    /// area: somewhere its title stays on it), far enough to tear them off and not where they would dock.
    std::optional<QPoint> tearTarget(ChatView* chat) {
        WindowStack* stack = WindowStack::find(chat);
        const QRect from = screenGeometry(*chat);
        const bool normal = !stack->window()->isMaximized() && !maximizedOn(stack).any();
        const int torn = stack->bottom() - from.y();
        if (normal && torn > work.height()) {
            return std::nullopt;
        }
        QPoint to = normal ? QPoint(between(work.x(), workRight() - from.width()), between(work.y(), workBottom() - torn))
                           : QPoint(between(work.x(), workRight() - 200), between(work.y(), workBottom() - 60));
        if (std::abs(to.y() - from.y()) <= 20 && std::abs(to.x() - from.x()) <= from.width() * 3 / 4 + 5) {
            to.setY(to.y() > from.y() ? std::min(workBottom() - torn, from.y() + 40) : std::max(work.y(), from.y() - 40));
            if (std::abs(to.y() - from.y()) <= 20) {
                return std::nullopt;
            }
        }
        // Not where its top comes near a stack's bottom: let go there, it would dock under that one. Out of a
        // maximized stack the chats take their own heights and come onto the work area whole, which may put
        // them higher than the pointer; and the stack left behind, held only in its width, ends where the chat
        // was.
        int top = to.y();
        if (!normal) {
            int height = 0;
            const std::map<const QWidget*, NormalShape>& before = beforeMaximize_[stack];
            for (std::size_t i = static_cast<std::size_t>(stack->indexOf(chat)); i < stack->members().size(); ++i) {
                const auto* view = static_cast<const ChatView*>(stack->members()[i]);
                const auto known = before.find(view);
                height += view->isCollapsed() ? ChatView::kCollapsedHeight
                          : known != before.end() && known->second.height > 0 ? known->second.height
                                                                               : ChatView::kMinHeight;
            }
            top = std::max(work.y(), std::min(top, workBottom() - height));
        }
        for (const WindowStack* other : shownStacks()) {
            const int bottom = other != stack ? other->bottom() : maximizedOn(stack).vertically ? workBottom() : from.y();
            if (std::abs(bottom - top) <= 40 &&
                (other == stack || (to.x() < other->right() && other->left() < to.x() + from.width()))) {
                return std::nullopt;
            }
        }
        return to;
    }

    std::string tearOff() {
        ChatView* chat = lowerChatToTear();
        if (chat == nullptr) {
            return "";
        }
        WindowStack* stack = WindowStack::find(chat);
        const QRect from = screenGeometry(*chat);
        const bool normal = !stack->window()->isMaximized() && !maximizedOn(stack).any();
        const std::optional<QPoint> target = tearTarget(chat);
        if (!target) {
            return "";
        }
        const QPoint to = *target;
        const std::vector<QWidget*> above(stack->members().begin(), stack->members().begin() + stack->indexOf(chat));
        const std::vector<QWidget*> leaving(stack->members().begin() + stack->indexOf(chat), stack->members().end());
        // Out of a maximized stack the chats take the width the stack had before (or the least they can have).
        int width = 0;
        if (const auto known = normalWidths_.find(stack); !normal && known != normalWidths_.end()) {
            width = known->second;
            for (const QWidget* member : leaving) {
                width = std::max(width, member->minimumWidth());
            }
        }
        // Out of a maximized stack, the chats take their shapes from before the maximize.
        const std::map<const QWidget*, NormalShape> before = normal ? std::map<const QWidget*, NormalShape>{}
                                                                    : beforeMaximize_[stack];
        // Done once the window system has activated the torn chat's new window, as the program asked: until
        // then it sends the keys to the old one, which the program hands on to the torn chat.
        expect(1, 0, [chat] { return windowActivated(chat); });
        must([=]() -> std::string {
            const WindowStack* now = WindowStack::find(chat);
            if (now == stack || now == nullptr) {
                return std::string("no stack of its own");
            }
            if (std::vector<QWidget*>(now->members().begin(), now->members().end()) != leaving ||
                std::vector<QWidget*>(stack->members().begin(), stack->members().end()) != above) {
                return std::string("the tear-off split the stack elsewhere");
            }
            if (width != 0 && now->right() - now->left() != width) {
                return "the chats torn off a maximized stack are " + std::to_string(now->right() - now->left()) +
                       " wide, not " + std::to_string(width);
            }
            if (!normal) {
                return shapesAsBefore(now, before);
            }
            return std::string();
        });
        const bool typed = pick(3) == 0;
        if (!typedDrag(onCaption(*chat), to - from.topLeft(), typed, chat)) {
            return "";
        }
        return std::string("tear-off of ") + name(chat) + (normal ? "" : " from a maximized stack") +
               (typed ? ", typing at once" : "");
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
        WindowStack* target = pickOf(targets);
        ChatView* top = static_cast<ChatView*>(dragged->firstWindow());
        // Its top 10 pixels under the target's bottom, over the target's left part: it docks as dragged, and
        // joins the target on release.
        const int width = dragged->right() - dragged->left();
        const QPoint to(std::min(target->left() + 10, workRight() - width), target->bottom() + 10);
        if (to.x() + width / 4 >= target->right() || to.x() + width * 3 / 4 <= target->left()) {
            return "";  // it would not reach over the target's width from a place on the work area
        }
        if (target->left() + width > workRight()) {
            return "";  // held under the target's left edge while dragged, it would reach past the work area
        }
        std::vector<QWidget*> joined(target->members().begin(), target->members().end());
        joined.insert(joined.end(), dragged->members().begin(), dragged->members().end());
        // Done once the window system has activated the stack it joined, as the program asked.
        expect(1, 0, [top] { return windowActivated(top); });
        must([=]() -> std::string {
            const WindowStack* now = WindowStack::find(top);
            if (now != target || std::vector<QWidget*>(now->members().begin(), now->members().end()) != joined) {
                return std::string("the stacks did not join");
            }
            return std::string();
        });
        const bool typed = pick(3) == 0;
        if (!typedDrag(onCaption(*top), to - QPoint(dragged->left(), dragged->top()), typed, top)) {
            return "";
        }
        return "dock of the stack of " + name(top) + " under the stack of " +
               name(static_cast<ChatView*>(target->firstWindow())) + (typed ? ", typing at once" : "");
    }

    /// A lower chat dragged off its stack with the button held, Escape pressed (the chat closes), then the
    /// button released: the press ends away from the title it started on.
    std::string escapeWhileTearing() {
        ChatView* chat = lowerChatToTear(true);
        if (chat == nullptr) {
            return "";
        }
        WindowStack* stack = WindowStack::find(chat);
        const QPoint from = onCaption(*chat);
        // Up, where the torn chats stay on the work area as they follow the pointer.
        const QPoint by(0, -120);
        if (from.y() + by.y() < work.y() + 20) {
            return "";
        }
        expect(1, 0);
        must([=]() -> std::string { return chat->isVisible() || chat->isInStack() ? "the chat torn off and Escaped stays" : std::string(); });
        const bool done = testsupport::movePointer(from) && testsupport::pressButton() &&
                          waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }) &&
                          testsupport::movePointer(from + by / 2) && testsupport::movePointer(from + by) &&
                          waitFor([&] { return WindowStack::find(chat) != stack; }) &&
                          testsupport::xdotool({"key", "Escape"}) && waitFor([&] { return !chat->isInStack(); });
        if (!testsupport::releaseButton() || !done) {
            ADD_FAILURE() << "the chat could not be torn off and closed on the way";
            return "";
        }
        return "Escape while tearing " + name(chat) + " off";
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
        // The pointer goes where a user's can: on the screen (a stack higher than the work area at its top
        // has no place lower down, and one at the right edge none further right).
        if (by.manhattanLength() < 8 || !work.contains(onCaption(*top)) || !work.contains(onCaption(*top) + by) ||
            !reachable(top)) {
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
        const std::string before = shapes();
        must([=, this]() -> std::string { return shapes() != before ? "a line changed the stacks: " + before + " -> " + shapes() : std::string(); });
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
        const bool asked = pick(2) != 0;
        must([=, this]() -> std::string {
            ChatView* chat = view(jid);
            if (chat == nullptr || !chat->isInStack()) {
                return std::string("the new chat is in no stack");
            }
            // Asked for from the contact list, it is in front, open, active; a first line only shows it.
            if (asked && (chat->isCollapsed() || !chat->isActive())) {
                return std::string("the chat asked for is not the active open one");
            }
            return std::string();
        });
        if (!asked) {
            chats->onMessage(jid, String(u"hello"));
            return "a new chat's first line from " + String(jid).toUtf8();
        }
        // The user turns to the main window (through the task bar, as a stack may cover it) and clicks the
        // contact in its list, which opens the chat once the click has come.
        if (!testsupport::xdotool({"windowactivate", std::to_string(mainStandIn->winId())}) ||
            !waitFor([&] { return mainStandIn->isActiveWindow() && isWidgetAreaUnobscured(mainStandIn.get()); })) {
            ADD_FAILURE() << "the main window did not come forward";
            return "";
        }
        const int releases = watches_.releases;
        if (!testsupport::clickAt(mainStandIn->geometry().center()) ||
            !waitFor([&] { return watches_.releases > releases; })) {
            ADD_FAILURE() << "the click on the main window did not reach it";
            return "";
        }
        chats->showChatView(contact(jid), true);
        return "a new chat opened from the contact list: " + String(jid).toUtf8();
    }

    std::string clickElsewhere() {
        if (!isWidgetAreaUnobscured(mainStandIn.get())) {
            return "";  // a stack covers it
        }
        expect(1, 0);
        const std::string before = shapes();
        must([=, this]() -> std::string {
            return shapes() != before ? "a click elsewhere changed the stacks: " + before + " -> " + shapes()
                                      : std::string();
        });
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

    /// A drag of a chat's title; with `typed`, the user types a few keys the moment the button is released,
    /// which must reach the dragged chat's input.
    bool typedDrag(QPoint from, QPoint by, bool typed, ChatView* chat) {
        if (!typed) {
            return drag(from, by);
        }
        const bool dragged = testsupport::movePointer(from) && testsupport::pressButton() &&
                             waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }) &&
                             testsupport::movePointer(from + by / 2) && testsupport::movePointer(from + by);
        const bool released = testsupport::xdotool({"mouseup", "1", "type", "--delay", "0", "quick"});
        if (!dragged || !released) {
            testsupport::releaseButton();
            ADD_FAILURE() << "the pointer could not drag from " << from.x() << "," << from.y();
            return false;
        }
        keyReleasesDue_ += 5;
        std::function<std::string()> then = did_;
        auto received = std::make_shared<bool>(false);
        must([=, this]() -> std::string {
            const std::string first = then ? then() : std::string();
            if (!first.empty() || *received) {
                return first;
            }
            // The keys go to the chat that holds them after the drag: the dragged one, or the open one nearest
            // to it when it is collapsed (one collapsed with no chat open takes them and shows none).
            const auto* holder = static_cast<const ChatView*>(WindowStack::find(chat)->activeWindow());
            for (const char16_t* jid : kChats) {
                const ChatView* other = view(jid);
                const bool holds = other == holder && !holder->isCollapsed();
                if (other != nullptr && other->inputEdit()->toPlainText() != (holds ? QStringLiteral("quick") : QString())) {
                    return "the keys typed at once reached " + name(other) + " as \"" +
                           other->inputEdit()->toPlainText().toStdString() + "\"";
                }
            }
            if (holder != nullptr) {
                holder->inputEdit()->clear();
            }
            *received = true;
            return std::string();
        });
        return true;
    }

    /// The chats of the stack that had, before its maximize, the shapes `before` knows of (as the user's steps
    /// changed them since) have them again: collapsed or open, and open at that height. "" when they do.
    std::string shapesAsBefore(const WindowStack* stack, const std::map<const QWidget*, NormalShape>& before) {
        for (const QWidget* member : stack->members()) {
            const auto known = before.find(member);
            if (known == before.end()) {
                continue;
            }
            const auto* view = static_cast<const ChatView*>(member);
            if (view->isCollapsed() != known->second.collapsed) {
                return name(view) + (view->isCollapsed() ? " is collapsed" : " is open") + " after the maximize, not as before it";
            }
            if (!view->isCollapsed() && known->second.height > 0 && view->height() != known->second.height) {
                return name(view) + " is " + std::to_string(view->height()) + " high after the maximize, not " +
                       std::to_string(known->second.height) + " as before it";
            }
        }
        return "";
    }

    /// A click on a title of a maximized stack, or the program showing a chat there, changed what the chat is
    /// once the stack is normal again: opened (it was collapsed) or folded (it was the active open chat). A click that may have folded the one open
    /// chat, which opens again to fill the window, leaves the test unsure: that chat is not checked.
    void followMaximizedChange(const WindowStack* stack, const ChatView* chat, bool wasCollapsed, bool unchanged) {
        const auto shapes = beforeMaximize_.find(stack);
        if (shapes == beforeMaximize_.end()) {
            return;
        }
        const auto known = shapes->second.find(chat);
        if (known == shapes->second.end()) {
            return;
        }
        if (wasCollapsed && !chat->isCollapsed()) {
            known->second.collapsed = false;
            known->second.height = 0;  // the height it opens at is the stack's to choose
        } else if (!wasCollapsed && chat->isCollapsed()) {
            known->second.collapsed = true;
        } else if (!wasCollapsed && unchanged) {
            shapes->second.erase(known);
        }
    }

    /// The user types in an open chat of the window in front; another open chat of that stack, which the user
    /// is not typing in, leaves it: by its close button, or torn off by its title (whose press makes it the
    /// active chat for a moment), after which the user turns back to the stack by the task bar. What the user
    /// types next goes to the chat that had the keys.
    std::string anotherOpenChatLeaves() {
        std::vector<std::pair<ChatView*, ChatView*>> pairs;  // the chat typed in, the one that leaves
        for (WindowStack* stack : shownStacks()) {
            auto* typing = static_cast<ChatView*>(stack->activeWindow());
            if (typing == nullptr || typing->isCollapsed() || !stack->window()->isActiveWindow() ||
                !typing->inputEdit()->hasFocus()) {
                continue;
            }
            for (QWidget* member : stack->members()) {
                auto* other = static_cast<ChatView*>(member);
                if (other != typing && !other->isCollapsed() && work.contains(onCaption(*other)) && reachable(other)) {
                    pairs.emplace_back(typing, other);
                }
            }
        }
        if (pairs.empty()) {
            return "";
        }
        const std::pair<ChatView*, ChatView*> picked = pickOf(pairs);
        ChatView* typing = picked.first;
        ChatView* leaving = picked.second;
        WindowStack* stack = WindowStack::find(typing);
        QWidget* window = stack->window();
        const std::optional<QPoint> to = stack->indexOf(leaving) > 0 && pick(2) == 0 ? tearTarget(leaving) : std::nullopt;
        expect(1, 1);
        must([=]() -> std::string {
            if (WindowStack::find(leaving) == stack) {
                return std::string("the chat did not leave");
            }
            if (stack->activeWindow() != typing || typing->inputEdit()->toPlainText() != QStringLiteral("x")) {
                return "the keys went from " + name(typing) + " to " +
                       (stack->activeWindow() != nullptr ? name(static_cast<ChatView*>(stack->activeWindow())) : std::string("none"));
            }
            typing->inputEdit()->clear();
            return std::string();
        });
        bool done = false;
        if (to) {
            const QRect from = screenGeometry(*leaving);
            done = drag(onCaption(*leaving), *to - from.topLeft()) &&
                   waitFor([&] { return WindowStack::find(leaving) != stack && windowActivated(leaving); }) &&
                   testsupport::xdotool({"windowactivate", std::to_string(window->winId())}) &&
                   waitFor([&] { return window->isActiveWindow(); });
        } else {
            done = testsupport::clickAt(onButton(*leaving, leaving->caption()->closeRect())) &&
                   waitFor([&] { return !leaving->isInStack(); }) && waitFor([&] { return window->isActiveWindow(); });
        }
        if (!done || !testsupport::xdotool({"type", "x"})) {
            ADD_FAILURE() << "the chat could not leave its stack";
            return "";
        }
        return std::string(to ? "tear-off" : "close button") + " of " + name(leaving) + " while typing in " + name(typing);
    }

    /// A collapsed chat under an open one in a normal stack, the stack dragged to the work area's top and made
    /// as high as the work area by the window manager: its title lies low, and opening it folds the chat above.
    /// A double-click on it, the second click once the program has handled the first (as a user's comes):
    /// both land in the stack, whose chat clicked is open and active.
    std::string doubleClickLowTitle() {
        std::vector<ChatView*> low;
        for (WindowStack* stack : normalStacks()) {
            bool openAbove = false;
            for (QWidget* member : stack->members()) {
                auto* view = static_cast<ChatView*>(member);
                if (view->isCollapsed() && openAbove && reachable(view) && reachable(static_cast<ChatView*>(stack->firstWindow()))) {
                    low.push_back(view);
                }
                openAbove = openAbove || !view->isCollapsed();
            }
        }
        if (low.empty()) {
            return "";
        }
        ChatView* chat = pickOf(low);
        WindowStack* stack = WindowStack::find(chat);
        QWidget* window = stack->window();
        auto* top = static_cast<ChatView*>(stack->firstWindow());
        // Up to the work area's top by its top title (a drag of less would be a click).
        const int up = work.y() - window->y();
        if ((up < 0 && up > -8) || !work.contains(onCaption(*top) + QPoint(0, up))) {
            return "";
        }
        expect(up < 0 ? 3 : 2, 0);
        if ((up < 0 && (!drag(onCaption(*top), QPoint(0, up)) ||
                        !waitFor([&] { return window->y() == work.y() && settledOnServer(window); }))) ||
            !askSize(window, QSize(window->width(), work.height())) ||
            !waitFor([&] { return window->height() == work.height() && settledOnServer(window) && tiled(stack); })) {
            ADD_FAILURE() << "the stack could not be made as high as the work area";
            return "";
        }
        const QPoint at = onCaption(*chat);
        if (!work.contains(at) || !reachable(chat)) {
            ADD_FAILURE() << "the title to double-click left the screen";
            return "";
        }
        const QObject* handle = window->windowHandle();
        const int presses = up < 0 ? 3 : 2;
        must([=, this]() -> std::string {
            if (chat->isCollapsed() || stack->activeWindow() != chat) {
                return std::string("the chat double-clicked is not the active open one");
            }
            int inStack = 0;
            for (const auto& [where, count] : watches_.presses()) {
                if (where != handle) {
                    return std::string("a click of the double-click landed outside the stack");
                }
                inStack += count;
            }
            return inStack == presses ? std::string()
                                      : "the stack had " + std::to_string(inStack) + " presses, not " + std::to_string(presses);
        });
        if (!testsupport::clickAt(at) || !waitFor([&] { return !chat->isCollapsed() && settledOnServer(window); }) ||
            !testsupport::nextClick()) {
            ADD_FAILURE() << "the double-click could not be made";
            return "";
        }
        return "double-click on the low title of " + name(chat) + " in a stack as high as the work area";
    }

    /// The user types in an open chat of the window in front; the program shows another chat of another stack
    /// and asks for its activation (a line arriving, a call), which a window manager that prevents focus
    /// stealing never grants: what the user types stays in the chat in front.
    std::string programActivatesAnother() {
        ChatView* typing = nullptr;
        for (WindowStack* stack : shownStacks()) {
            auto* active = static_cast<ChatView*>(stack->activeWindow());
            if (active != nullptr && !active->isCollapsed() && stack->window()->isActiveWindow() &&
                active->inputEdit()->hasFocus()) {
                typing = active;
            }
        }
        std::vector<ChatView*> others;
        for (WindowStack* stack : shownStacks()) {
            for (QWidget* member : stack->members()) {
                if (typing != nullptr && stack != WindowStack::find(typing)) {
                    others.push_back(static_cast<ChatView*>(member));
                }
            }
        }
        if (others.empty()) {
            return "";
        }
        ChatView* shown = pickOf(others);
        expect(0, 1);
        must([=]() -> std::string {
            if (typing->inputEdit()->toPlainText() != QStringLiteral("y")) {
                return "the keys typed in " + name(typing) + " went elsewhere: \"" +
                       typing->inputEdit()->toPlainText().toStdString() + "\"";
            }
            typing->inputEdit()->clear();
            return std::string();
        });
        const bool wasCollapsed = shown->isCollapsed();
        StackWindow::setActivationRequest([](QWidget&) {});
        chats->showChatView(shown->contact(), true);
        StackWindow::setActivationRequest(nullptr);
        // Shown by the program in a maximized stack, it stays open once the stack is normal again.
        followMaximizedChange(WindowStack::find(shown), shown, wasCollapsed, false);
        if (!testsupport::xdotool({"type", "y"})) {
            return "";
        }
        return "the program activates " + name(shown) + " and the window manager refuses, while typing in " + name(typing);
    }

    /// One random step, by weight among those the screen allows now.
    std::string step() {
        struct Kind {
            const char* name;
            int weight;
            std::function<std::string()> run;
        };
        const std::vector<Kind> kinds = {
            {"title click", 6, [&] { return titleClick(false); }},
            {"title double-click", 2, [&] { return titleClick(true); }},
            {"close button", 2, [&] { return captionButton(true); }},
            {"minimize button", 1, [&] { return captionButton(false); }},
            {"restore", 2, [&] { return restore(); }},
            {"Escape", 2, [&] { return escape(); }},
            {"grip", 2, [&] { return grip(); }},
            {"window manager's size", 2, [&] { return windowManagerResize(); }},
            {"maximize or restore", 2, [&] { return maximizeOrRestore(); }},
            {"tear-off", 3, [&] { return tearOff(); }},
            {"dock", 2, [&] { return dock(); }},
            {"line", 3, [&] { return lineArrives(); }},
            {"new chat", 3, [&] { return newChat(); }},
            {"drag low", 1, [&] { return dragTo(true); }},
            {"drag right", 1, [&] { return dragTo(false); }},
            {"click elsewhere", 1, [&] { return clickElsewhere(); }},
            {"Escape while tearing", 1, [&] { return escapeWhileTearing(); }},
            {"another open chat leaves", 4, [&] { return anotherOpenChatLeaves(); }},
            {"double-click on a low title", 3, [&] { return doubleClickLowTitle(); }},
            {"the program activates another chat", 2, [&] { return programActivatesAnother(); }},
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
                    must({});
                    watches_.atPress({});
                    if (std::string did = kind.run(); !did.empty()) {
                        ++stepsRun_[kind.name];
                        return did;
                    }
                    break;
                }
            }
        }
        expect(0, 0);
        must({});
        watches_.atPress({});
        return newChat();
    }

    std::mt19937 random_;
    /// How often each kind of step ran in the seed, for its summary.
    std::map<std::string, int> stepsRun_;
    StackSequenceWatches watches_;
    int releasesDue_ = 0;
    int keyReleasesDue_ = 0;
    std::function<bool()> answered_;
    std::function<std::string()> did_;
    /// The chat each minimized stack had active once its minimize button had minimized it.
    std::map<const WindowStack*, QWidget*> activeAtMinimize_;
    /// The width each stack had the last time it was checked at a normal size: what chats torn off it take
    /// again once it is maximized.
    std::map<const WindowStack*, int> normalWidths_;
    /// Each chat's shape the last time its stack was checked normal (held in no direction).
    std::map<const QWidget*, NormalShape> lastNormal_;
    /// For each maximized stack, its chats' normal shapes when it was maximized, as the user's clicks have
    /// changed them since: what giving it back restores.
    std::map<const WindowStack*, std::map<const QWidget*, NormalShape>> beforeMaximize_;
    SequenceTargets targets_{mainStandIn};
    PreTranslationFilter routing_{targets_};
    xcb_connection_t* connection_ = nullptr;
    /// Tells when the window manager has handled what the steps asked of it on connection_.
    std::unique_ptr<testsupport::WindowManagerEcho> echo_;
};

TEST_F(ChatStackSequenceTest, SeededUserStepsDoWhatTheyMustAndKeepOneActiveChatAndTheStacksTiledOnTheWorkArea) {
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
            must({});
            watches_.startStep();
            const std::string did = number <= 3 ? newChat() : step();
            std::string wrong = "the step's input did not reach the program";
            // What the step's events posted for later (a close, a layout) runs before the stacks are checked
            // and the next step starts.
            held = waitFor([&] { return stepSeen(); });
            if (!held) {
                wrong += " (button releases " + std::to_string(watches_.releases) + " of " + std::to_string(releasesDue_) +
                         ", key releases " + std::to_string(watches_.keyReleases) + " of " +
                         std::to_string(keyReleasesDue_) + (answered_ && !answered_() ? ", unanswered)" : ")");
            }
            held = held && waitFor([&] {
                       QCoreApplication::processEvents();
                       QCoreApplication::processEvents();
                       wrong = did_ ? did_() : std::string();
                       if (wrong.empty()) {
                           wrong = wrongNow();
                       }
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
        std::string summary = "seed " + std::to_string(seed) + ":";
        for (const auto& [kind, count] : stepsRun_) {
            summary += " " + kind + " " + std::to_string(count) + ",";
        }
        std::printf("%s\n", summary.c_str());
        stepsRun_.clear();
        if (held) {
            EXPECT_TRUE(testsupport::saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                                                    QStringLiteral("chat_stack_sequence_seed_%1_end").arg(seed)));
        }
    }
    closeEverything();
}

}  // namespace
}  // namespace quorvalen

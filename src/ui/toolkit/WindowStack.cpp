#include "WindowStack.h"

#include "ScreenGeometry.h"
#include "StackMember.h"
#include "StackWindow.h"

#include "platform/QtText.h"
#include "platform/WindowHelpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quorvalen {

namespace {

struct Membership {
    WindowStack* stack = nullptr;
    // What the window was before it joined: it gets its flags back when it leaves.
    Qt::WindowFlags ownFlags;
    QMetaObject::Connection destroyed;
};

// Process-wide, made on first use and touched on the UI thread only.
std::unordered_map<const QWidget*, Membership>& memberMap() {
    static std::unordered_map<const QWidget*, Membership> map;
    return map;
}

Vector<WindowStack*>& stackList() {
    static Vector<WindowStack*> stacks;
    return stacks;
}

WindowStack*& currentStack() {
    static WindowStack* stack = nullptr;
    return stack;
}

StackMember* asMember(QWidget* window) {
    return dynamic_cast<StackMember*>(window);
}

/// The least height a member can be given: its widget's minimum, and never less than it has collapsed.
int leastHeight(const QWidget* member) {
    const auto* answers = dynamic_cast<const StackMember*>(member);
    return std::max({1, member->minimumHeight(), answers != nullptr ? answers->stackMinimumHeight() : 0});
}

/// The least width a member can be given: its widget's minimum.
int leastWidth(const QWidget* member) {
    return std::max(1, member->minimumWidth());
}

/// A member collapsed to its caption: one that prefers another height than the one it has.
bool isCollapsed(const QWidget* member) {
    const auto* answers = dynamic_cast<const StackMember*>(member);
    return answers != nullptr && answers->stackPreferredHeight() != member->height();
}

int workAreaBottom() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return 0;
    }
    const QRect work = screen->availableGeometry();
    return work.y() + work.height();
}

}  // namespace

WindowStack* WindowStack::create(QWidget* window) {
    auto* stack = new WindowStack(window);
    stackList().push_back(stack);
    return stack;
}

WindowStack::WindowStack(QWidget* first) : window_(new StackWindow(this)) {
    const QRect place = screenGeometry(*first);
    setWindowGeometry(QRect(place.x(), place.y(), std::max(1, place.width()), std::max(1, place.height())));
    addWindow(first, true);
}

void WindowStack::destroy(WindowStack* stack) {
    if (stack == nullptr) {
        return;
    }
    Vector<WindowStack*>& stacks = stackList();
    stacks.erase(std::remove(stacks.begin(), stacks.end(), stack), stacks.end());
    if (currentStack() == stack) {
        currentStack() = nullptr;
    }
    delete stack;
}

WindowStack::~WindowStack() {
    while (!members_.empty()) {
        removeWindow(members_.back(), false);
    }
    window_->detach();
    window_->hide();
    window_->deleteLater();
}

WindowStack* WindowStack::find(const QWidget* window) {
    const auto it = memberMap().find(window);
    return it != memberMap().end() ? it->second.stack : nullptr;
}

Vector<WindowStack*> WindowStack::all() {
    return stackList();
}

WindowStack* WindowStack::current() {
    return currentStack();
}

void WindowStack::setCurrent(WindowStack* stack) {
    currentStack() = stack;
}

void WindowStack::addWindow(QWidget* window, bool relayout) {
    if (window == nullptr) {
        return;
    }
    WindowStack* old = find(window);
    if (old == this) {
        return;
    }
    // A member of another stack moves straight from that stack's window into this one.
    const Qt::WindowFlags ownFlags = old != nullptr ? old->leave(window, true) : window->windowFlags();
    if (old != nullptr && relayout) {
        old->layout();
    }
    Membership& entry = memberMap()[window];
    entry.stack = this;
    entry.ownFlags = ownFlags;
    // A window destroyed by its owner leaves its stack; only its address is used then.
    entry.destroyed = QObject::connect(window, &QObject::destroyed, [window] {
        if (WindowStack* stack = find(window)) {
            stack->leave(window, false);
            stack->layout();
        }
    });
    members_.push_back(window);
    // Changing the parent hides a widget; one that was shown is shown again in its new window.
    const bool shown = !window->isHidden();
    window->setParent(window_, Qt::Widget);
    window_->watch(window);
    if (shown) {
        window->show();
    }
    if (relayout) {
        layout();
    }
}

void WindowStack::removeWindow(QWidget* window, bool relayout) {
    if (window == nullptr || find(window) != this) {
        return;
    }
    const QPoint place = screenGeometry(*window).topLeft();
    window->setParent(nullptr, leave(window, true) | Qt::Window);
    window->move(place);
    if (relayout) {
        layout();
    }
}

Qt::WindowFlags WindowStack::leave(QWidget* window, bool alive) {
    const Membership entry = memberMap()[window];
    memberMap().erase(window);
    QObject::disconnect(entry.destroyed);
    members_.erase(std::remove(members_.begin(), members_.end(), window), members_.end());
    laidOutHeights_.erase(window);
    if (active_ == window) {
        active_ = nullptr;
    }
    if (alive) {
        window_->unwatch(window);
    }
    return entry.ownFlags;
}

bool WindowStack::isFirst(const QWidget* window) const {
    return window != nullptr && !members_.empty() && members_.front() == window;
}

int WindowStack::indexOf(const QWidget* window) const {
    const auto it = std::find(members_.begin(), members_.end(), window);
    return it != members_.end() ? static_cast<int>(it - members_.begin()) : -1;
}

QWidget* WindowStack::firstWindow() const {
    return members_.empty() ? nullptr : members_.front();
}

int WindowStack::left() const {
    return window_->x();
}

int WindowStack::top() const {
    return window_->y();
}

int WindowStack::right() const {
    return window_->x() + window_->width();
}

int WindowStack::bottom() const {
    return top() + height_;
}

void WindowStack::setBounds(int left, int top, int right) {
    setWindowGeometry(QRect(left, top, std::max(1, right - left), window_->height()));
}

void WindowStack::setWindowGeometry(const QRect& geometry) {
    if (window_->isMinimized()) {
        // Qt maps a minimized window that is moved or resized, which restores it; the stack is laid out
        // again when the user restores it.
        return;
    }
    // Qt keeps the window within its minimum: that is the size asked for, and the one answered.
    noteAskedSize(geometry.size().expandedTo(window_->minimumSize()));
    const bool wasAsking = asking_;
    asking_ = true;
    window_->setGeometry(geometry);
    asking_ = wasAsking;
}

void WindowStack::resizeWindow(const QSize& size) {
    if (size != window_->size()) {
        setWindowGeometry(grownTo(size));
    }
}

QRect WindowStack::grownTo(const QSize& size) const {
    QRect place(window_->pos(), size);
    if (size.width() > window_->width()) {
        const Rect work = workAreaAt(place.x(), place.y());
        if (!work.isEmpty() && place.x() + size.width() > work.right) {
            place.moveLeft(std::max(work.left, std::min(place.x(), work.right - size.width())));
        }
    }
    return place;
}

void WindowStack::noteAskedSize(const QSize& size) {
    if (size == window_->size()) {
        return;
    }
    // The window system answers each size asked for in turn, and the answer to one may come after the
    // stack has asked for the next.
    askedSizes_.push_back(size);
    if (askedSizes_.size() > kAskedSizesKept) {
        askedSizes_.erase(askedSizes_.begin());
    }
}

QWidget* WindowStack::window() const {
    return window_;
}

int WindowStack::leastWidth() const {
    int least = 1;
    for (const QWidget* member : members_) {
        least = std::max(least, quorvalen::leastWidth(member));
    }
    return least;
}

QSize WindowStack::leastSize() const {
    int height = 0;
    for (const QWidget* member : members_) {
        height += leastHeight(member);
    }
    return QSize(leastWidth(), std::max(1, height));
}

void WindowStack::keepLeastSize(const QSize& least) {
    // Never more than the window has, so Qt has no size of its own to give it; the window manager is told
    // through the window's size hints and offers no smaller size from then on.
    QSize kept = least.boundedTo(window_->size());
    const QWindow* handle = window_->windowHandle();
    if (handle == nullptr || !handle->isExposed()) {
        // A window manager that takes the window on (it was just shown, or is restored) applies the hints it
        // finds then to the size the window had when it was shown, not to one asked for since: a minimum
        // raised meanwhile would shrink or grow the window to it. It is raised once the window shows.
        kept = kept.boundedTo(window_->minimumSize());
    }
    if (window_->minimumSize() != kept) {
        window_->setMinimumSize(kept);
    }
}

void WindowStack::followLeastSize() {
    if (members_.empty() || fitting_ || asking_) {
        return;
    }
    const QSize least = leastSize();
    if (!window_->isMinimized() && (window_->width() < least.width() || window_->height() < least.height())) {
        layout();  // grows the window to hold its members
        return;
    }
    keepLeastSize(least);
}

void WindowStack::restored() {
    if (!members_.empty()) {
        layout();
    }
}

void WindowStack::layout() {
    if (fitting_) {
        return;  // the fit places the members itself
    }
    // Every member spans the window, so the window is no narrower than its widest member's minimum (a
    // member given less keeps its minimum and would stick out past the window's edge).
    const QSize least = leastSize();
    const int width = std::max(window_->width(), least.width());
    int height = 0;
    for (const QWidget* member : members_) {
        height += member->height();
    }
    // The window first: a member placed at a new width follows its own resize by carrying its stack to
    // where it is on the screen, which must be the window's new place already. A window cannot be zero
    // pixels high; an empty stack keeps its old height and stays hidden. The minimum comes down before the
    // window shrinks below it, and goes up only after the window has grown: the window manager answers a
    // change of the size hints with the size it has at that moment, which would be an old one if the hints
    // changed while a new size is still asked for.
    if (height > 0) {
        const QSize size(width, height);
        if (window_->minimumWidth() > width || window_->minimumHeight() > height) {
            keepLeastSize(least.boundedTo(size));
        }
        resizeWindow(size);
    }
    int y = 0;
    laidOutHeights_.clear();
    for (QWidget* member : members_) {
        member->setGeometry(0, y, width, member->height());
        laidOutHeights_[member] = member->height();
        y += member->height();
    }
    height_ = y;
    keepLeastSize(least);
    window_->updateVisibility();
    window_->update();
}

void WindowStack::fitToWindow() {
    if (fitting_ || asking_ || members_.empty() || window_->isMinimized()) {
        return;
    }
    const auto asked = std::find(askedSizes_.begin(), askedSizes_.end(), window_->size());
    if (asked != askedSizes_.end()) {
        // The answer to a size this stack asked for; one asked for later is still to be answered and the
        // members stay placed for it.
        const bool later = asked + 1 != askedSizes_.end();
        askedSizes_.erase(askedSizes_.begin(), asked + 1);
        if (later) {
            return;
        }
    } else {
        // A size of the window manager's own: whatever it answered before came earlier.
        askedSizes_.clear();
    }
    // The window may be smaller than its members' least size: a window manager may not heed the size hints,
    // and a member's minimum may have grown since they were set. Placed at that size, such a member keeps
    // its minimum and, following its own resize, resizes the window in the middle of the fit, leaving the
    // members placed before it narrower than the window, or it reaches past the window's bottom with the
    // members below it: the window takes the least size first, and every member is placed in it.
    const QSize least = leastSize();
    if (window_->width() < least.width() || window_->height() < least.height()) {
        resizeWindow(window_->size().expandedTo(least));
    }
    keepLeastSize(least);
    const int width = window_->width();
    const int height = window_->height();
    std::vector<int> heights;
    int total = 0;
    bool placed = true;
    for (const QWidget* member : members_) {
        const auto laidOut = laidOutHeights_.find(member);
        heights.push_back(laidOut != laidOutHeights_.end() ? laidOut->second : member->height());
        total += heights.back();
        placed = placed && member->width() == width && member->height() == heights.back();
    }
    if (placed && total == height) {
        return;  // the size the last layout gave the window
    }
    // The member that takes the change first: the active one, else the lowest that is not collapsed to its
    // caption, else (every member collapsed) the active one, else the bottom one.
    const int active = indexOf(active_);
    std::optional<std::size_t> first;
    if (active >= 0 && !isCollapsed(members_[static_cast<std::size_t>(active)])) {
        first = static_cast<std::size_t>(active);
    }
    for (std::size_t i = members_.size(); !first && i-- > 0;) {
        if (!isCollapsed(members_[i])) {
            first = i;
        }
    }
    const std::size_t taker =
        first.value_or(active >= 0 ? static_cast<std::size_t>(active) : members_.size() - 1);
    int change = height - total;
    fitting_ = true;
    if (change > 0) {
        if (!first) {
            // A collapsed member is its caption: given more, it opens, and holds at least its least height.
            if (StackMember* opening = asMember(members_[taker])) {
                opening->expand();
            }
        }
        heights[taker] = std::max(heights[taker] + change, leastHeight(members_[taker]));
    } else {
        std::vector<std::size_t> order{taker};
        for (std::size_t i = members_.size(); i-- > 0;) {
            if (i != taker) {
                order.push_back(i);
            }
        }
        for (const std::size_t i : order) {
            const int spare = heights[i] - leastHeight(members_[i]);
            const int taken = std::min(-change, std::max(0, spare));
            heights[i] -= taken;
            change += taken;
        }
    }
    int y = 0;
    for (std::size_t i = 0; i < members_.size(); ++i) {
        members_[i]->setGeometry(0, y, width, heights[i]);
        y += members_[i]->height();
    }
    fitting_ = false;
    height_ = y;
    if (y != height) {
        // A member that opened needs more than the window gained.
        layout();
        return;
    }
    keepLeastSize(leastSize());  // a member that opened needs more than its caption
    window_->update();
}

WindowStack* WindowStack::splitAt(QWidget* window) {
    const int index = indexOf(window);
    if (index < 0) {
        return nullptr;
    }
    const Vector<QWidget*> leaving(members_.begin() + index + 1, members_.end());
    WindowStack* split = create(window);
    for (QWidget* member : leaving) {
        split->addWindow(member, false);
    }
    layout();
    split->layout();
    split->window_->holdPointerWhilePressed(window_->pressedWidget());
    return split;
}

void WindowStack::merge(WindowStack* other) {
    if (other == nullptr || other == this) {
        return;
    }
    const Vector<QWidget*> moving = other->members_;
    for (QWidget* member : moving) {
        addWindow(member, false);
    }
    other->layout();
    layout();
}

void WindowStack::setActiveWindow(QWidget* window) {
    QWidget* now = indexOf(window) >= 0 ? window : nullptr;
    const bool changed = now != active_;
    active_ = now;
    updateTitle();
    if (!changed) {
        return;
    }
    // Each member draws itself active or not, and the active one takes the keys: all of them follow.
    const Vector<QWidget*> members = members_;
    for (QWidget* member : members) {
        if (StackMember* answers = asMember(member); answers != nullptr && find(member) == this) {
            answers->activeMemberChanged();
        }
    }
}

void WindowStack::updateTitle() {
    QWidget* source = active_ != nullptr ? active_ : firstWindow();
    if (source != nullptr) {
        window_->setWindowTitle(toQString(windowText(source)));
    }
}

void WindowStack::bringToTop() {
    window_->raise();
}

void WindowStack::fitToWorkArea() {
    const int limit = workAreaBottom();
    int total = top();
    for (QWidget* member : members_) {
        StackMember* answers = asMember(member);
        total += member == active_ && answers != nullptr ? answers->stackPreferredHeight() : member->height();
    }
    if (StackMember* active = asMember(active_)) {
        active->expand();
    }
    for (QWidget* member : members_) {
        if (total <= limit) {
            break;
        }
        StackMember* other = asMember(member);
        if (member == active_ || other == nullptr) {
            continue;
        }
        // What the member gave up: nothing when it was collapsed already or must stay open.
        const int before = member->height();
        other->collapse();
        total += member->height() - before;
    }
}

bool WindowStack::fitsWorkArea(const QRect& rect, bool collapsed) const {
    int needed = bottom() + rect.height();
    if (collapsed) {
        needed = top() + rect.height();
        for (QWidget* member : members_) {
            if (StackMember* answers = asMember(member)) {
                needed += answers->stackMinimumHeight();
            }
        }
    }
    return needed <= workAreaBottom();
}

bool WindowStack::reachesProbe(const QRect& stack, const QRect& probe) {
    const int left = stack.x();
    const int right = stack.x() + stack.width();
    const int bottom = stack.y() + stack.height();
    const int probeLeft = probe.x();
    const int probeRight = probe.x() + probe.width();
    if (bottom < probe.y() || bottom >= probe.y() + probe.height()) {
        return false;
    }
    return (left >= probeLeft && left < probeRight) || (probeLeft >= left && probeLeft < right) ||
           (probeRight >= left && probeRight < right);
}

WindowStack* WindowStack::findDockTarget(const QRect& probe, const WindowStack* except) {
    for (WindowStack* stack : stackList()) {
        if (stack == except || stack->window_->isMinimized()) {
            continue;
        }
        if (QWidget* last = stack->members_.empty() ? nullptr : stack->members_.back()) {
            if (isWindowHidden(last) || !isWidgetAreaUnobscured(last)) {
                continue;
            }
        }
        const QRect rect(stack->left(), stack->top(), stack->right() - stack->left(),
                         stack->bottom() - stack->top());
        if (reachesProbe(rect, probe)) {
            return stack;
        }
    }
    return nullptr;
}

}  // namespace quorvalen

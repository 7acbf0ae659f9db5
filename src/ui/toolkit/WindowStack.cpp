#include "WindowStack.h"

#include "ActivationWait.h"
#include "ScreenGeometry.h"
#include "StackMember.h"
#include "StackWindow.h"

#include "platform/QtText.h"
#include "platform/WindowHelpers.h"
#include "platform/WindowManagerState.h"

#include <QApplication>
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

/// The least height a member can be given as it is now: a collapsed one its caption's, an open one its least
/// open height; a widget that is no StackMember its minimum.
int leastHeight(const QWidget* member) {
    const auto* answers = dynamic_cast<const StackMember*>(member);
    if (answers == nullptr) {
        return std::max(1, member->minimumHeight());
    }
    return std::max(1, answers->stackCollapsed() ? answers->stackMinimumHeight() : answers->stackLeastOpenHeight());
}

/// The least width a member can be given: its widget's minimum.
int leastWidth(const QWidget* member) {
    return std::max(1, member->minimumWidth());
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
    auto* stack = new WindowStack(window, true);
    stackList().push_back(stack);
    return stack;
}

WindowStack::WindowStack(QWidget* first, bool layOutOld) : window_(new StackWindow(this)) {
    const QRect place = screenGeometry(*first);
    setWindowGeometry(QRect(place.x(), place.y(), std::max(1, place.width()), std::max(1, place.height())));
    WindowStack* old = find(first);
    // Shown only once placed: shown at the window's old place first, a chat torn off low in a maximized
    // stack would ask the window manager for a place past the work area's bottom before the right one.
    placing_ = true;
    addWindow(first, false);
    placing_ = false;
    if (old != nullptr && layOutOld) {
        old->layout();
    }
    // Placed where the window was, on the work area whole (a chat torn off the bottom of a maximized stack
    // was there at its title's height).
    const StackWindowState state = windowState();
    apply(plan(StackChange::Placed, state), true, state);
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
    // Every member goes, last first, and none takes the active role over.
    while (!members_.empty()) {
        letGo(members_.back());
    }
    window_->detach();
    if (!ActivationWait::keepWhileKeysComeTo(window_)) {
        window_->hide();
        window_->deleteLater();
    }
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
    // A member of another stack moves straight from that stack's window into this one, with what that stack
    // kept of its normal shape.
    std::optional<NormalShape> carried;
    if (old != nullptr) {
        if (const auto kept = old->normal_.find(window); kept != old->normal_.end()) {
            carried = kept->second;
        }
    }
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
            stack->memberDestroyed(window);
        }
    });
    members_.push_back(window);
    if (carried) {
        normal_[window] = *carried;
    } else {
        // Its own state and height, which a maximized window's share is not: the ones it takes when it leaves.
        const auto* answers = dynamic_cast<const StackMember*>(window);
        const bool collapsed = answers != nullptr && answers->stackCollapsed();
        normal_[window] = {collapsed, collapsed ? answers->stackPreferredHeight() : window->height()};
    }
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
    const std::vector<bool> collapsed = collapsedStates();
    const int index = indexOf(window);
    const bool wasActive = active_ == window;
    letGo(window);
    // A stack with members has an active one: the rule picks it also when there was none. Before the
    // layout, which gives the active one the height in a maximized window of collapsed chats.
    if (wasActive || active_ == nullptr) {
        handOnActive(collapsed, index, true);
    }
    if (relayout) {
        layout();
    }
}

void WindowStack::memberDestroyed(QWidget* window) {
    // Its own parts are gone already: only its place counts for the rule, not its state.
    std::vector<bool> collapsed;
    for (const QWidget* member : members_) {
        const auto* answers = member != window ? dynamic_cast<const StackMember*>(member) : nullptr;
        collapsed.push_back(answers != nullptr && answers->stackCollapsed());
    }
    const int index = indexOf(window);
    const bool wasActive = active_ == window;
    leave(window, false);
    if (wasActive || active_ == nullptr) {
        handOnActive(collapsed, index, true);
    }
    layout();
}

void WindowStack::letGo(QWidget* window) {
    if (maximized()) {
        giveNormalShape(window);  // the height a maximized window gave it is not its own
    }
    const QPoint place = screenGeometry(*window).topLeft();
    window->setParent(nullptr, leave(window, true) | Qt::Window);
    window->move(place);
}

Qt::WindowFlags WindowStack::leave(QWidget* window, bool alive) {
    if (alive) {
        // The part holding the keys (or the one to get them when the window is activated) lets them go
        // first: taken out of the window with them, it would hand them on along the window's focus chain to
        // whichever member that reaches, which would take the active role from the stack's rule.
        for (QWidget* focus : {QApplication::focusWidget(), window_->focusWidget()}) {
            if (focus != nullptr && (focus == window || window->isAncestorOf(focus))) {
                focus->clearFocus();
            }
        }
    }
    const Membership entry = memberMap()[window];
    memberMap().erase(window);
    QObject::disconnect(entry.destroyed);
    members_.erase(std::remove(members_.begin(), members_.end(), window), members_.end());
    laidOutHeights_.erase(window);
    normal_.erase(window);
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

std::vector<bool> WindowStack::collapsedStates() const {
    std::vector<bool> collapsed;
    for (const QWidget* member : members_) {
        const auto* answers = dynamic_cast<const StackMember*>(member);
        collapsed.push_back(answers != nullptr && answers->stackCollapsed());
    }
    return collapsed;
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
    // Every member keeps its caption in the window, an open one its least height.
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
    if (members_.empty() || placing_ || asking_ || layoutDue_) {
        return;  // a layout to come sizes the window and its minimum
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

void WindowStack::followWindowState() {
    if (!members_.empty() && heldLast_ && windowState() == StackWindowState::Normal) {
        restoreNormal();
    }
}

void WindowStack::restoreNormal() {
    if (!restoring_) {
        restoreStarted_.start();
    }
    restoring_ = true;
    ++restoreAsks_;
    const QRect now = window_->geometry();
    // Where the window was as a normal window, which the window manager puts it back at in a step or two; the
    // geometry Qt holds now may still be one of the maximize.
    const QRect normal = normalGeometry_.isValid() ? normalGeometry_ : now;
    const StackPlan planned = plan(StackChange::Placed, StackWindowState::Normal,
                                   QRect(normal.topLeft(), QSize(normal.width(), now.height())), true);
    restorePlace_ = planned.window.toQRect();
    apply(planned, true, StackWindowState::Normal);
    settleRestore();  // the window system may have it there already
}

bool WindowStack::restoreSettling() {
    if (restoring_ && !awaitsRestoreAnswer()) {
        restoring_ = false;  // whatever the window manager does this late is its own, or the user's
        restoreAsks_ = 0;
    }
    return restoring_;
}

void WindowStack::settleRestore() {
    if (!restoreSettling() || members_.empty()) {
        return;
    }
    if (windowState() != StackWindowState::Normal) {
        restoring_ = false;  // maximized or minimized again
        restoreAsks_ = 0;
        return;
    }
    // Judged once Qt has every step of the window manager's answer. A step that puts the window where Qt has
    // it already brings no move or size: it is looked for again shortly.
    const QRect now = window_->geometry();
    if (now != geometryOnServer(window_)) {
        window_->settleRestoreSoon();
        return;
    }
    if (now == restorePlace_ || restoreAsks_ >= kRestoreAsks) {
        // There, or a window manager that insists has its way: the members share what it gave.
        restoring_ = false;
        restoreAsks_ = 0;
        fitToWindow();
        return;
    }
    restoreNormal();
}

void WindowStack::followMove() {
    if (members_.empty() || restoreSettling() || windowState() != StackWindowState::Normal) {
        return;
    }
    // Moved as a normal window (dragged by its title, or by the window manager): its place to come back to
    // from a maximize. Not the maximize's own move, which may come a moment before the state that tells it is
    // one: that one spans the work area.
    const QRect now = window_->geometry();
    const Rect work = workAreaAt(now.center().x(), now.center().y());
    if (now.width() != work.width() && now.height() != work.height()) {
        normalGeometry_ = now;
    }
}

void WindowStack::userHandlesWindow() {
    restoring_ = false;
    restoreAsks_ = 0;
}

void WindowStack::layoutSoon() {
    if (!layoutDue_) {
        layoutDue_ = true;
        window_->callSoon([](WindowStack& stack) {
            if (stack.layoutDue_) {
                stack.layout();
            }
        });
    }
}

void WindowStack::layout() {
    if (placing_) {
        return;  // the plan being applied places the members itself
    }
    layoutDue_ = false;
    if (members_.empty()) {
        // A window cannot be zero pixels high: an empty stack keeps its old size and stays hidden.
        height_ = 0;
        laidOutHeights_.clear();
        window_->updateVisibility();
        return;
    }
    const StackWindowState state = windowState();
    if (state == StackWindowState::Normal && heldLast_) {
        restoreNormal();  // the first layout since the window manager gave the window back from a maximize
        return;
    }
    apply(plan(StackChange::Members, state), true, state);
}

StackWindowState WindowStack::windowState() const {
    if (window_->isMinimized()) {
        return StackWindowState::Minimized;
    }
    const MaximizedDirections held = maximizedDirections(*window_);
    if (held.both() || window_->isMaximized() || window_->isFullScreen()) {
        return StackWindowState::Maximized;
    }
    return held.vertically     ? StackWindowState::MaximizedVertically
           : held.horizontally ? StackWindowState::MaximizedHorizontally
                               : StackWindowState::Normal;
}

StackMemberShape WindowStack::shapeOf(const QWidget* member, StackChange change, bool normal) const {
    StackMemberShape shape;
    const auto laidOut = laidOutHeights_.find(member);
    shape.height = change == StackChange::WindowSized && laidOut != laidOutHeights_.end() ? laidOut->second
                                                                                          : member->height();
    shape.leastWidth = quorvalen::leastWidth(member);
    if (const auto* answers = dynamic_cast<const StackMember*>(member)) {
        shape.collapsed = answers->stackCollapsed();
        shape.caption = std::max(1, answers->stackMinimumHeight());
        shape.least = std::max(1, answers->stackLeastOpenHeight());
        shape.wanted = std::max(1, answers->stackPreferredHeight());
        // A member whose minimum is all of its height must stay open.
        shape.mayCollapse = shape.collapsed || shape.caption < member->height();
    } else {
        shape.caption = shape.least = std::max(1, member->minimumHeight());
        shape.wanted = shape.height;
        shape.mayCollapse = false;
    }
    const auto kept = normal_.find(member);
    if (kept == normal_.end() || kept->second.openHeight <= 0) {
        return shape;
    }
    // A member opens at its height in a normal window, never at one a maximized window gave it.
    shape.wanted = std::max(1, kept->second.openHeight);
    if (normal) {
        shape.collapsed = kept->second.collapsed && shape.mayCollapse;
        if (!kept->second.collapsed) {
            shape.height = kept->second.openHeight;
        }
    }
    return shape;
}

StackPlan WindowStack::plan(StackChange change, StackWindowState state, std::optional<QRect> at, bool normal) const {
    return planStack(planRequest(change, state, at, normal));
}

StackPlanRequest WindowStack::planRequest(StackChange change, StackWindowState state, std::optional<QRect> at,
                                          bool normal) const {
    StackPlanRequest request;
    request.change = change;
    for (const QWidget* member : members_) {
        request.members.push_back(shapeOf(member, change, normal));
    }
    request.active = indexOf(active_);
    const QRect window = at ? *at : window_->geometry();
    request.window = Rect::fromQRect(window);
    request.state = state;
    request.workArea = workAreaAt(window.center().x(), window.center().y());
    return request;
}

void WindowStack::apply(const StackPlan& plan, bool laysOut, StackWindowState state) {
    placing_ = true;
    layoutDue_ = layoutDue_ && !laysOut;
    // The members take their states first, the active one before the others: a member collapsing or
    // opening shows its parts for it.
    const int active = indexOf(active_);
    for (int step = -1; step < static_cast<int>(members_.size()); ++step) {
        const int i = step < 0 ? active : step;
        if (i < 0 || (step >= 0 && i == active)) {
            continue;
        }
        StackMember* member = asMember(members_[static_cast<std::size_t>(i)]);
        const bool collapsed = plan.collapsed[static_cast<std::size_t>(i)];
        if (member != nullptr && member->stackCollapsed() != collapsed) {
            if (collapsed) {
                // At its normal open height as it folds, which is the one it then wants again.
                QWidget* window = members_[static_cast<std::size_t>(i)];
                const auto kept = normal_.find(window);
                if (kept != normal_.end() && kept->second.openHeight > 0) {
                    window->resize(window->width(), kept->second.openHeight);
                }
                member->collapse();
            } else {
                member->expand();
            }
        }
    }
    const QRect window = plan.window.toQRect();
    const QSize least = leastSize();
    // The window first: a member placed at a new width follows its own resize by carrying its stack to
    // where it is on the screen, which must be the window's new place already. The minimum comes down before
    // the window shrinks below it, and goes up only after the window has grown: the window manager answers a
    // change of the size hints with the size it has at that moment, which would be an old one if the hints
    // changed while a new size is still asked for.
    if (window_->minimumWidth() > window.width() || window_->minimumHeight() > window.height()) {
        keepLeastSize(least.boundedTo(window.size()));
    }
    if (window != window_->geometry()) {
        setWindowGeometry(window);
    }
    int y = 0;
    if (laysOut) {
        laidOutHeights_.clear();
    }
    for (std::size_t i = 0; i < members_.size(); ++i) {
        QWidget* member = members_[i];
        member->setGeometry(0, y, window.width(), plan.heights[i]);
        if (laysOut) {
            laidOutHeights_[member] = member->height();
        }
        y += member->height();
    }
    height_ = y;
    if (laysOut && state == StackWindowState::Normal) {
        // Only a layout of the stack's own: the window manager's sizes include the one it gives for a
        // maximize, which can come before the state that tells it is one.
        noteNormal(window);
    }
    if (state != StackWindowState::Minimized) {
        heldLast_ = state != StackWindowState::Normal;
    }
    placing_ = false;
    keepLeastSize(least);
    window_->updateVisibility();
    window_->update();
}

void WindowStack::fitToWindow() {
    if (placing_ || asking_ || members_.empty() || window_->isMinimized()) {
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
    const StackWindowState state = windowState();
    if (state == StackWindowState::Normal && heldLast_) {
        restoreNormal();  // back from a maximize: the members' own heights, not the window manager's size
        return;
    }
    if (state == StackWindowState::Normal && restoreSettling()) {
        return;  // a step of the window manager's on the way back from a maximize (settleRestore)
    }
    restoring_ = false;  // held again: whatever restore there was is over
    int total = 0;
    bool placed = true;
    for (const QWidget* member : members_) {
        const auto laidOut = laidOutHeights_.find(member);
        const int height = laidOut != laidOutHeights_.end() ? laidOut->second : member->height();
        total += height;
        placed = placed && member->width() == window_->width() && member->height() == height;
    }
    if (placed && total == window_->height()) {
        return;  // the size the last layout gave the window
    }
    apply(plan(StackChange::WindowSized, state), false, state);
    // A size the user gave the normal window by its edges is its own, which its chats take again when they
    // leave it maximized; the size of a maximize, which may come a moment before its state, spans the work
    // area in the maximized direction.
    const Rect work = workAreaAt(window_->geometry().center().x(), window_->geometry().center().y());
    if (state == StackWindowState::Normal && window_->width() != work.width() && window_->height() != work.height()) {
        noteNormal(window_->geometry());
    }
}

void WindowStack::noteNormal(const QRect& window) {
    normalGeometry_ = window;
    for (const QWidget* member : members_) {
        const auto* answers = dynamic_cast<const StackMember*>(member);
        const bool collapsed = answers != nullptr && answers->stackCollapsed();
        NormalShape& kept = normal_[member];
        kept.collapsed = collapsed;
        if (!collapsed) {
            kept.openHeight = member->height();
        } else if (kept.openHeight <= 0) {
            kept.openHeight = answers->stackPreferredHeight();
        }
    }
}

void WindowStack::giveNormalShape(QWidget* member) {
    const auto kept = normal_.find(member);
    if (kept == normal_.end()) {
        return;
    }
    const NormalShape shape = kept->second;
    const bool wasPlacing = placing_;
    placing_ = true;  // the member follows its own resize by laying its stack out otherwise
    StackMember* answers = asMember(member);
    const int least = quorvalen::leastWidth(member);
    const int width = normalGeometry_.isValid() ? std::max(normalGeometry_.width(), least) : least;
    if (answers != nullptr && !shape.collapsed && answers->stackCollapsed()) {
        answers->expand();  // folded only to fit the maximized window
    }
    const bool open = answers == nullptr || !answers->stackCollapsed();
    member->resize(width, open && shape.openHeight > 0 ? shape.openHeight : member->height());
    if (answers != nullptr && shape.collapsed && !answers->stackCollapsed()) {
        answers->collapse();  // opened only to fill the maximized window; it wants its normal height again
    }
    placing_ = wasPlacing;
}

WindowStack* WindowStack::splitAt(QWidget* window) {
    const int index = indexOf(window);
    if (index < 0) {
        return nullptr;
    }
    std::vector<bool> collapsed = collapsedStates();
    collapsed.resize(static_cast<std::size_t>(index) + 1);  // those staying, and the place they leave from
    // The stack left behind has an active member again, by the rule, when its active one leaves (or it had
    // none).
    const bool activeLeaves = indexOf(active_) >= index || active_ == nullptr;
    const Vector<QWidget*> leaving(members_.begin() + index + 1, members_.end());
    if (windowState() != StackWindowState::Normal) {
        // Out of a maximized window, the members form a normal one again: each takes its normal state and
        // height first, which the new stack then keeps as theirs.
        giveNormalShape(window);
        for (QWidget* member : leaving) {
            giveNormalShape(member);
        }
    }
    // Laid out once every leaving member is gone and the role is handed on: a maximized window laid out
    // with a leaving member still in it would give that one the room (open it, if it was collapsed).
    auto* split = new WindowStack(window, false);
    stackList().push_back(split);
    for (QWidget* member : leaving) {
        split->addWindow(member, false);
    }
    if (activeLeaves && !members_.empty()) {
        handOnActive(collapsed, index, true);
    }
    layout();
    split->layout();
    split->window_->holdPointerWhilePressed(window_->pressedWidget(), window_);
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
    // The emptied stack is not laid out: that would hide its window, and the window system would hand the
    // keys, which still go to that window, to whichever window it picks until the merged one is activated.
    // Whoever merged it destroys it, which hides the window once no key can be on its way there.
    layout();
}

void WindowStack::setActiveWindow(QWidget* window) {
    setActive(window, false);
}

void WindowStack::setActive(QWidget* window, bool handedOn) {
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
            answers->activeMemberChanged(handedOn);
        }
    }
}

void WindowStack::setActiveWindowNear(QWidget* window) {
    const int index = indexOf(window);
    const std::vector<bool> collapsed = collapsedStates();
    if (index < 0 || !collapsed[static_cast<std::size_t>(index)]) {
        setActiveWindow(window);
        return;
    }
    setActiveWindow(members_[static_cast<std::size_t>(nextActiveMember(collapsed, index, false))]);
}

void WindowStack::handActiveBack(QWidget* member) {
    if (indexOf(member) >= 0) {
        setActive(member, true);
    }
}

void WindowStack::handOnActive(const std::vector<bool>& collapsed, int from, bool leaves) {
    const int next = nextActiveMember(collapsed, from, leaves);
    if (next < 0) {
        setActive(nullptr, true);
        return;
    }
    const int now = leaves && next > from ? next - 1 : next;
    if (now >= 0 && now < static_cast<int>(members_.size())) {
        setActive(members_[static_cast<std::size_t>(now)], true);
    }
}

void WindowStack::collapseMember(QWidget* member) {
    StackMember* answers = asMember(member);
    const int index = indexOf(member);
    if (answers == nullptr || index < 0) {
        return;
    }
    answers->collapse();
    if (!answers->stackCollapsed()) {
        return;  // it must stay open
    }
    normal_[member].collapsed = true;  // the user's choice, also in a maximized window
    layout();
    if (active_ == member) {
        handOnActive(collapsedStates(), index, false);
    }
}

void WindowStack::minimize() {
    if (const StackMember* active = asMember(active_); active != nullptr && active->stackCollapsed()) {
        handOnActive(collapsedStates(), indexOf(active_), false);
    }
    minimizeKeepingState(*window_);  // a maximized stack stays so, and its chats keep their shares of it
}

void WindowStack::restore() {
    restoreKeepingState(*window_);
}

bool WindowStack::maximized() const {
    const StackWindowState state = windowState();
    return state != StackWindowState::Normal && state != StackWindowState::Minimized;
}

QRect WindowStack::normalGeometry() const {
    if (windowState() == StackWindowState::Normal) {
        return QRect(left(), top(), right() - left(), bottom() - top());
    }
    return normalGeometry_.isValid() ? normalGeometry_ : window_->geometry();
}

int WindowStack::normalOpenHeight(const QWidget* member) const {
    if (indexOf(member) < 0) {
        return 0;
    }
    const auto* answers = dynamic_cast<const StackMember*>(member);
    const bool open = answers == nullptr || !answers->stackCollapsed();
    if (open && windowState() == StackWindowState::Normal) {
        return member->height();
    }
    const auto kept = normal_.find(member);
    if (kept != normal_.end() && kept->second.openHeight > 0) {
        return kept->second.openHeight;
    }
    return answers != nullptr ? answers->stackPreferredHeight() : member->height();
}

void WindowStack::activateWindow() {
    window_->activateByProgram();
}

void WindowStack::activateForCarry(QWidget* from) {
    window_->activateForCarry(from);
}

bool WindowStack::pressActivatedWindow() const {
    return window_->pressActivated();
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

void WindowStack::fitToWorkArea(const QWidget* anchor) {
    if (members_.empty()) {
        return;
    }
    // The fit opens the active chat if it is collapsed, by the user's or the program's choice: its own state
    // from now on. One shown open only to fill a maximized window is left as its own state has it.
    if (StackMember* answers = asMember(active_); answers != nullptr && answers->stackCollapsed()) {
        normal_[active_].collapsed = false;
    }
    const StackWindowState state = windowState();
    StackPlanRequest request = planRequest(StackChange::FitWorkArea, state, std::nullopt, false);
    request.anchor = indexOf(anchor);
    apply(planStack(request), true, state);
}

void WindowStack::placeAt(QPoint topLeft) {
    const StackWindowState state = windowState();
    if (members_.empty() || state != StackWindowState::Normal) {
        return;
    }
    apply(plan(StackChange::Placed, state, QRect(topLeft, window_->size()), false), true, state);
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
            // The dragged stack's own window hides nothing from the user, who carries it over the others:
            // where the server has it, a move or two behind the program, it would still lie over the target.
            if (isWindowHidden(last) ||
                !isWidgetAreaUnobscured(last, except != nullptr ? except->window_ : nullptr)) {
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

/*
 * Runs the life of the toasts from creation to deletion. `owned_` keeps each one alive, while
 * `shown_` and `closed_` point to it, first the one, then the other. Whatever takes a toast off
 * screen goes through `retire`, and `restack` then closes the gap. Commands come from a toast
 * through `onNotificationButton`, which translates them for the listener. The timer tick expires
 * chat toasts and frees the closed ones.
 */
#include "ui/views/NotificationStack.h"

#include "ui/views/Notification.h"
#include "ui/views/NotificationCall.h"
#include "ui/views/NotificationChat.h"
#include "ui/views/NotificationVideoCall.h"

#include <QCursor>

#include <algorithm>
#include <chrono>

namespace quorvalen {

NotificationStack::NotificationStack(NotificationStackListener* listener, CommonTimerRegistry& timers,
                                     Environment environment)
    : listener_(listener), environment_(std::move(environment)), expiryTimer_(timers) {
    expiryTimer_.start(this, kExpiryTimer, kExpiryInterval, kExpiryInterval);
}

NotificationStack::~NotificationStack() {
    removeAll();
    expiryTimer_.stop();
}

// A steady clock by default, so changing the system time neither expires toasts early nor keeps
// them longer.
uint64_t NotificationStack::now() const {
    if (environment_.now) {
        return environment_.now();
    }
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void NotificationStack::addChat(const RosterElementContainer& contact, const String& text) {
    add(std::make_unique<NotificationChat>(this, contact, text));
}

void NotificationStack::addGroupChat(const RosterElementContainer& room, const RosterElementContainer& occupant,
                                     const String& from, const String& text) {
    add(std::make_unique<NotificationChat>(room, this, occupant, from, text));
}

void NotificationStack::addCall(const RosterElementContainer& contact) {
    add(std::make_unique<NotificationCall>(contact, this));
}

void NotificationStack::addVideoCall(const RosterElementContainer& contact) {
    add(std::make_unique<NotificationVideoCall>(contact, this));
}

void NotificationStack::add(std::unique_ptr<Notification> toast) {
    toast->setStartTime(now());
    // A fifth toast pushes out the oldest, whatever its kind, so a waiting call can go this way
    // too, without a command to the listener.
    if (shown_.size() >= kMaxShown) {
        retire(0);
        restack();
    }
    // The plain pointer is taken first, as `toast` is empty after the move.
    shown_.push_back(toast.get());
    owned_.push_back(std::move(toast));
    restack();
}

// The index must be valid, as only `closeAt` checks it. Callers restack themselves, so several
// toasts can go with one new layout.
void NotificationStack::retire(int index) {
    Notification* toast = shown_[static_cast<size_t>(index)];
    closed_.push_back(toast);
    shown_.erase(shown_.begin() + index);
    toast->hide();
}

void NotificationStack::closeAt(int index) {
    if (index < 0 || index >= shownCount()) {
        return;
    }
    retire(index);
    restack();
}

void NotificationStack::removeForContact(const RosterElement* contact) {
    bool any = false;
    // Runs backwards because `retire` shifts later entries down: after taking index 1, the old
    // index 2 moves there but was already looked at.
    for (int i = shownCount() - 1; i >= 0; --i) {
        if (shown_[static_cast<size_t>(i)]->contact().get() == contact) {
            retire(i);
            any = true;
        }
    }
    if (any) {
        restack();
    }
}

void NotificationStack::removeAll() {
    while (!shown_.empty()) {
        retire(0);
    }
    stackRect_ = Rect{};
    // Outside a toast's handler this deletes at once; inside one, the toasts wait in `closed_` for
    // a later tick.
    deleteClosed();
}

void NotificationStack::deleteClosed() {
    // The listener may run a nested event loop in which the timer ticks; the toast whose handler
    // is still running must survive that.
    if (handling_ > 0) {
        return;
    }
    for (Notification* toast : closed_) {
        // The search always succeeds: entries leave `owned_` only here, together with their
        // pointer in `closed_`.
        owned_.erase(std::find_if(owned_.begin(), owned_.end(),
                                  [toast](const std::unique_ptr<Notification>& p) { return p.get() == toast; }));
    }
    closed_.clear();
}

void NotificationStack::restack() {
    stackRect_ = Rect{};
    const TaskbarPosition taskbar = environment_.taskbar ? environment_.taskbar() : queryTaskbarPosition();
    const Rect& bar = taskbar.rect;
    const int w = Notification::kWidth;
    // Starts as a strip of no height at the taskbar, which the loop below extends downwards for a
    // top taskbar and upwards otherwise.
    switch (taskbar.edge) {
    case TaskbarPosition::Left: stackRect_ = Rect{bar.right, bar.bottom, bar.right + w, bar.bottom}; break;
    case TaskbarPosition::Top: stackRect_ = Rect{bar.right - w, bar.bottom, bar.right, bar.bottom}; break;
    case TaskbarPosition::Right: stackRect_ = Rect{bar.left - w, bar.bottom, bar.left, bar.bottom}; break;
    case TaskbarPosition::Bottom: stackRect_ = Rect{bar.right - w, bar.top, bar.right, bar.top}; break;
    default: break;
    }
    for (Notification* toast : shown_) {
        const QSize asked(w, 0);
        const int h = toast->layoutToast(&asked).height();
        int y = 0;
        if (taskbar.edge == TaskbarPosition::Top) {
            y = stackRect_.bottom;
            stackRect_.bottom += h - 2;
        } else {
            y = stackRect_.top - h;
            // Growing by 2 less than the height makes neighbours overlap: with the bar's top at
            // 1000 and heights of 100, the toasts start at 900 and 802.
            stackRect_.top -= h - 2;
        }
        toast->setGeometry(stackRect_.left, y, w, h);
        toast->show();
        toast->raise();
    }
}

void NotificationStack::onNotificationButton(Notification* toast, int command) {
    const auto found = std::find(shown_.begin(), shown_.end(), toast);
    // A retired toast lives on until it is deleted; late commands from it are dropped here.
    if (found == shown_.end()) {
        return;
    }
    const int index = static_cast<int>(found - shown_.begin());
    // The toast's own handler is on the stack below: it stays alive until this returns.
    ++handling_;
    // The command goes with the contact the toast was made for.
    const RosterElementContainer contact = toast->contact();
    if (toast->isKind(Notification::kKindChat)) {
        // Closing a chat toast is not reported; other commands are, with a body click turned into
        // opening the chat.
        if (command == kToastClose) {
            closeAt(index);
        } else if (listener_ != nullptr) {
            closeAt(index);
            listener_->onNotificationCommand(contact, command == kToastBodyClick ? kToastOpenChat : command);
        }
    } else if (toast->isKind(Notification::kKindCall) || toast->isKind(Notification::kKindVideoCall)) {
        // Closing a call toast counts as ignoring the call, so the listener hears of it.
        if (command == kToastClose) {
            command = kToastIgnore;
        }
        // A click on the body of a call toast does nothing; the toast stays.
        if (command != kToastBodyClick && listener_ != nullptr) {
            closeAt(index);
            listener_->onNotificationCommand(contact, command);
        }
    }
    --handling_;
}

void NotificationStack::onTimer(int number) {
    if (number != kExpiryTimer) {
        return;
    }
    const uint64_t time = now();
    const QPoint pointer = environment_.cursor ? environment_.cursor() : QCursor::pos();
    // Decided once for the whole tick, since `closeAt` rebuilds `stackRect_`.
    const bool over = stackRect_.contains(pointer.x(), pointer.y());
    for (int i = shownCount() - 1; i >= 0; --i) {
        Notification* toast = shown_[static_cast<size_t>(i)];
        if (!toast->isKind(Notification::kKindChat)) {
            continue;
        }
        if (over) {
            toast->setStartTime(time);
        } else if (time - toast->startTime() > kChatLifetime) {
            closeAt(i);
        }
    }
    deleteClosed();
}

}  // namespace quorvalen

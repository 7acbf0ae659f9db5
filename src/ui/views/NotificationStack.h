#pragma once

#include "app/ToastStackView.h"
#include "ui/toolkit/CommonTimer.h"
#include "ui/toolkit/CommonTimerListener.h"
#include "ui/toolkit/Rect.h"
#include "ui/views/NotificationListener.h"
#include "ui/views/TaskbarPosition.h"

#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quorvalen {

class CommonTimerRegistry;
class Notification;

/// The toasts on screen, stacked beside the taskbar: the oldest next to it, newer ones away from it,
/// neighbours overlapping by 2 pixels, at most four at a time. Toasts taken off screen (clicked, closed,
/// expired, pushed out, removed) are hidden at once and deleted at the next tick of the expiry timer, so
/// no toast is deleted while one of its own event handlers runs.
///
/// Timer 223 ticks every second: while the pointer rests in the stack's area every chat toast starts its
/// ten seconds again, otherwise a chat toast older than ten seconds goes. Call toasts never expire.
///
/// Thread: UI thread only. Ownership: owns its toasts; the listener and the timer registry are borrowed and
/// outlive the stack. Errors: commands of unknown toast kinds and indexes outside the stack are ignored.
class NotificationStack : public ToastStackView, public NotificationListener, public CommonTimerListener {
public:
    static constexpr int kExpiryTimer = 223;
    static constexpr int kExpiryInterval = 1000;
    /// A chat toast goes once it is older than this many milliseconds.
    static constexpr uint64_t kChatLifetime = 10000;
    static constexpr int kMaxShown = 4;

    /// What the stack reads of the desktop; tests put their own in. Empty members use the real ones.
    struct Environment {
        /// Milliseconds on a steady clock.
        std::function<uint64_t()> now;
        std::function<QPoint()> cursor;
        std::function<TaskbarPosition()> taskbar;
    };

    NotificationStack(NotificationStackListener* listener, CommonTimerRegistry& timers,
                      Environment environment = {});
    ~NotificationStack() override;
    NotificationStack(const NotificationStack&) = delete;
    NotificationStack& operator=(const NotificationStack&) = delete;

    void addChat(const RosterElementContainer& contact, const String& text) override;
    void addGroupChat(const RosterElementContainer& room, const RosterElementContainer& occupant, const String& from,
                      const String& text) override;
    void addCall(const RosterElementContainer& contact) override;
    void addVideoCall(const RosterElementContainer& contact) override;
    void closeAt(int index) override;
    void removeForContact(const RosterElement* contact) override;
    void removeAll() override;
    int shownCount() const override { return static_cast<int>(shown_.size()); }

    void onNotificationButton(Notification* toast, int command) override;
    void onTimer(int number) override;

    /// The toasts on screen, oldest first.
    const std::vector<Notification*>& shown() const { return shown_; }
    /// Toasts off screen, not yet deleted.
    int closedCount() const { return static_cast<int>(closed_.size()); }
    /// The screen area the shown toasts cover.
    Rect stackRect() const { return stackRect_; }
    const CommonTimer& expiryTimer() const { return expiryTimer_; }

private:
    void add(std::unique_ptr<Notification> toast);
    /// Moves the shown toast at the index to `closed_`, hidden; no restack.
    void retire(int index);
    /// Places every shown toast beside the taskbar and shows it.
    void restack();
    /// Deletes the toasts off screen, unless a toast's handler is running (the next tick does it then).
    void deleteClosed();
    uint64_t now() const;

    NotificationStackListener* listener_;
    Environment environment_;
    std::vector<Notification*> shown_;
    std::vector<std::unique_ptr<Notification>> owned_;  // every toast, shown or closed
    std::vector<Notification*> closed_;
    CommonTimer expiryTimer_;
    Rect stackRect_;
    int handling_ = 0;  // depth of toast handlers running through the stack
};

}  // namespace quorvalen

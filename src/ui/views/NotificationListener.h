#pragma once

namespace quorvalen {

class Notification;

/// Told of the commands of a toast: the close button (or the window manager's close), a click on the body
/// and the buttons of its panels. The stack of toasts implements it.
///
/// Thread: UI thread. Ownership: a toast borrows its listener, which outlives it.
class NotificationListener {
public:
    virtual ~NotificationListener() = default;
    /// The toast is still alive and shown when this runs; the listener may take it off screen but must not
    /// delete it here (it is inside its own event handler).
    virtual void onNotificationButton(Notification* toast, int command) = 0;
};

}  // namespace quorvalen

#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace quorvalen {

class WindowStack;

/// The one top-level window of a WindowStack: frameless, holding the members as child widgets. It shows
/// while any member is shown; closing it asks every member to close, the bottom one first; activating it
/// passes the focus on to the stack's active member (or its top one). UI thread only; owned by its stack.
class StackWindow : public QWidget {
public:
    explicit StackWindow(WindowStack* stack);

    /// The stack is going: the window stops answering for it.
    void detach() { stack_ = nullptr; }

    /// Calls `step` with the stack on the next turn of the event loop, if the window still answers for one.
    void callSoon(std::function<void(WindowStack&)> step);

    /// Follows a member's showing and hiding.
    void watch(QWidget* member);
    void unwatch(QWidget* member);

    /// Shows the window (without taking the activation) when a member is shown and the window is not,
    /// hides it when no member is shown.
    void updateVisibility();

    /// The widget of this window that the last mouse press went to (the one a drag is reported to), or null.
    QWidget* pressedWidget() const { return pressed_; }

    /// Asks the window system to activate the window for the program. The activation that answers it is
    /// the program's, not a click's (see pressActivated).
    void activateByProgram();

    /// The mouse press being delivered now activated the window: the window system activated the window of
    /// its own accord (not asked by the program, or long after it asked) and no input reached the window
    /// between that activation and this press. With a window manager that activates a window on a press,
    /// that is the press on an inactive window.
    bool pressActivated() const { return pressActivated_; }

    /// While a mouse button is held, sends the pointer to this window and its events to the pressed widget
    /// until the button is released, so a member moved here in the middle of a drag keeps receiving it.
    /// Nothing when no button is held or the widget is not in this window.
    void holdPointerWhilePressed(QWidget* pressed);

protected:
    void showEvent(QShowEvent* event) override;
    /// A size the stack did not give the window (the window manager's) is passed on to the members.
    void resizeEvent(QResizeEvent* event) override;
    /// Where the window manager puts the window back from maximized, it stays on the work area.
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    /// A window leaving the screen lets go of the pointer it holds.
    void hideEvent(QHideEvent* event) override;
    /// Activation passes the focus on to the active member; a restore lays the stack out.
    void changeEvent(QEvent* event) override;
    /// A member's minimum size changed (Qt tells its parent): the window's minimum follows.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The window the program asked the window system to activate last, until it is active, the user turns
    /// to another window, or the answer is overdue: keys that reach another of the program's stack windows
    /// meanwhile are handed to it.
    static QPointer<StackWindow>& awaitedActivation();
    /// Hands the key event to the window whose activation is awaited; false when there is none to hand it.
    bool forwardToAwaited(QEvent* event);
    /// The widget that takes the keys in this window: its active member's (else its top member's) key
    /// target, or its focus widget; null when it has none.
    QWidget* keyTarget() const;

    void grabPointer();
    void releasePointer();
    /// The press held for ends without its release reaching the holder: the hold ends at once.
    void endHoldEarly();

    /// Follows the window's activations and input for pressActivated.
    void followActivation(QEvent* event);
    /// The window is back from maximized where the window manager put it: kept on the work area.
    void placeRestored();

    /// How long an activation the program asked for may take to come, in milliseconds: a window manager
    /// grants a request at once, or never.
    static constexpr qint64 kActivationAnswerTime = 5000;

    WindowStack* stack_;
    QPointer<QWidget> pressed_;
    /// The program asked for an activation that has not come yet (since askedAt_).
    bool activationAsked_ = false;
    /// The program asked for the activation before the window was shown: it is asked for as it shows.
    bool activateOnShow_ = false;
    QElapsedTimer askedAt_;
    /// Activated by the window system of its own accord, and no input came since.
    bool activatedUnasked_ = false;
    bool pressActivated_ = false;
    /// The window left the maximized state and the window manager is putting it back at its own size and
    /// place, which may reach past the work area (the chats may need more than the size it had before it
    /// was maximized); until the user handles the window again.
    bool backFromMaximized_ = false;
    QPointer<QWidget> holder_;
    /// Set while the release is handed to the holder, after which the hold ends.
    bool releasing_ = false;
    QMetaObject::Connection holderGone_;
    bool grabbed_ = false;
    /// The window was active at some time during the hold.
    bool activeDuringHold_ = false;
};

}  // namespace quorvalen

#pragma once

#include "ui/toolkit/ActivationOrigin.h"
#include "ui/toolkit/TitleDoubleClick.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;

namespace quorvalen {

class PointerHold;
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

    /// Asks the window system to activate the window the user has just carried a chat into (torn off its
    /// stack, or docked under another) out of the window `from`: keys typed at once, which the window system
    /// still sends to that one, reach this window's active chat until it answers (ActivationWait).
    void activateForCarry(QWidget* from);

    /// How every stack window asks the window system for its activation (QWidget::activateWindow). A test
    /// puts a window system in its place that never answers, or refuses; null puts the real one back.
    static void setActivationRequest(std::function<void(QWidget&)> request);

    /// Calls WindowStack::settleRestore again shortly: the window manager's answer to a restore may put the
    /// window where Qt has it already, which brings no move or resize to judge it by.
    void settleRestoreSoon();

    /// The mouse press being delivered now activated the window (see ActivationOrigin).
    bool pressActivated() const { return origin_.pressActivated(); }

    /// While a mouse button is held, hands the pointer's events to the pressed widget until the button is
    /// released (see PointerHold), so a member moved here from `pressedIn` in the middle of a drag keeps
    /// receiving it. Nothing when no button is held or the widget is not in this window.
    void holdPointerWhilePressed(QWidget* pressed, QWidget* pressedIn);

protected:
    void showEvent(QShowEvent* event) override;
    /// A size the stack did not give the window (the window manager's) is passed on to the members.
    void resizeEvent(QResizeEvent* event) override;
    /// A place the window manager gives the window on its way back from a maximize (WindowStack::settleRestore).
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    /// A window leaving the screen lets go of the pointer it holds.
    void hideEvent(QHideEvent* event) override;
    /// Activation passes the focus on to the active member; a restore (from minimized, or from a maximize)
    /// lays the stack out.
    void changeEvent(QEvent* event) override;
    /// A member's minimum size changed (Qt tells its parent): the window's minimum follows.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The widget that takes the keys in this window: its active member's (else its top member's) key
    /// target, or its focus widget; null when it has none.
    QWidget* keyTarget() const;

    WindowStack* stack_;
    QPointer<QWidget> pressed_;
    PointerHold* hold_;
    ActivationOrigin origin_;
    TitleDoubleClick titleDoubleClick_;
    /// Looks at a restore again while the stack awaits the window manager's answer (settleRestoreSoon).
    QTimer* settleCheck_;
    /// The program asked for the activation before the window was shown: it is asked for as it shows.
    bool activateOnShow_ = false;
};

}  // namespace quorvalen

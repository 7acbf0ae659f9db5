#pragma once

class QWidget;

namespace quorvalen {

/// The directions in which the window manager keeps a top-level window maximized. A window manager can
/// maximize a window in one direction only (openbox does for a middle or right click on its maximize
/// button), which Qt does not report as maximized at all.
struct MaximizedDirections {
    bool vertically = false;
    bool horizontally = false;

    bool any() const { return vertically || horizontally; }
    bool both() const { return vertically && horizontally; }
};

/// What the window manager holds for the window now: on X11 its _NET_WM_STATE as the server has it (asked
/// at once, so a size the window manager gave for a maximize is never taken for a normal one because Qt
/// learns of the state a moment later); elsewhere, or when the server cannot tell, Qt's maximized state in
/// both directions. Nothing for a window that is not shown. UI thread.
MaximizedDirections maximizedDirections(const QWidget& window);

/// The window manager marks the window as demanding the user's attention: on X11 _NET_WM_STATE holds
/// _NET_WM_STATE_DEMANDS_ATTENTION, which a window manager sets where it refuses a request to activate the
/// window (to keep the focus with the window the user is in). False when the server cannot tell or the window
/// is not shown. UI thread.
bool demandsAttention(const QWidget& window);

/// Asks the window manager to minimize the shown top-level window and to change nothing else: a window it
/// keeps maximized stays so, and comes back so. On X11 this is the client's request of ICCCM (WM_CHANGE_STATE
/// to IconicState, sent to the root window). Qt's own minimize of a maximized window asks the window manager
/// to take the maximize off first and to put it back after: the window is given its normal size for a moment,
/// and a program that reads its state then takes it for a normal window. Qt learns of the minimize from the
/// window manager. Elsewhere, or for a window not shown, QWidget::showMinimized(). UI thread.
void minimizeKeepingState(QWidget& window);

/// Asks the window manager to bring the top-level window back from minimized and to change nothing else: a
/// window it kept maximized comes back maximized. A shown window that is not minimized is left as it is. On
/// X11 the window is mapped, ICCCM's way back from the iconic state (QWidget::showNormal() would take the
/// maximize off as well). Elsewhere, or for a window not shown, the minimized state is taken off and the
/// window shown. UI thread.
void restoreKeepingState(QWidget& window);

}  // namespace quorvalen

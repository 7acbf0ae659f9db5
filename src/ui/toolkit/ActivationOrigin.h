#pragma once

#include <QElapsedTimer>

class QEvent;

namespace quorvalen {

/// Tells, for one top-level window, whether the mouse press being delivered now is the one the window was
/// activated for: the window system activated the window of its own accord (not asked by the program, or long
/// after it asked) and no other input reached the window between that activation and this press. With a
/// window manager that activates a window on a press, that is the press on an inactive window, which only
/// activates it. UI thread only.
class ActivationOrigin {
public:
    /// The program asks the window system to activate the window; the activation that answers it is the
    /// program's. Nothing is asked for a window that is active already.
    void asked(bool windowActive);

    /// Follows the window's spontaneous events (focus, pointer, keys).
    void follow(const QEvent& event);

    /// The press being delivered now activated the window.
    bool pressActivated() const { return pressActivated_; }

private:
    /// The program asked for an activation (at askedAt_), and the focus went to no other window of the
    /// program since.
    bool asked_ = false;
    QElapsedTimer askedAt_;
    /// Activated by the window system of its own accord, and no input came since.
    bool unasked_ = false;
    bool pressActivated_ = false;
};

}  // namespace quorvalen

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class QWindow;

namespace quorvalen {

/// Keys the user types at once after carrying a chat into another window of the program (tearing it off its
/// stack, docking its stack under another). The program asks the window system to activate the window the
/// chat is in now; until the window system answers, it still sends the keys to the window that had the
/// activation, which no longer holds that chat. Those keys are handed to the chat meanwhile.
///
/// A wait begins with begin(), for the user's own tear-off or dock only (never for an activation the program
/// asks for of its own accord: a window manager may refuse or delay that, and what the user types in the
/// window in front must stay there), and ends in one place, end(), at the first of: the awaited window is
/// activated or hidden; the window manager refuses the activation (it marks the window as demanding
/// attention), unless the window the keys go to holds no chat any more (as after a dock); another window
/// gets the focus; the user presses a button in any window of the program; the answer is overdue
/// (kAnswerTime, with or without a key typed). One wait at a time, program-wide; UI thread only.
class ActivationWait : public QObject {
public:
    /// How long the window system may take to answer, in milliseconds. A window manager grants a request at
    /// once or refuses it; one that refuses without saying so is taken to have refused by then.
    static constexpr qint64 kAnswerTime = 2000;

    /// Waits for `awaited` (a top-level window whose activation the program has just asked for) to be
    /// activated; meanwhile the keys the window system sends to `source` (the window the user carried the
    /// chat out of, which has the keys or is about to, the window manager activating a window on a press)
    /// go to the widget `keyTarget` names (none: they stay where they are sent). A wait going on ends first;
    /// nothing when the window is active already.
    static void begin(QWidget* awaited, QWidget* source, std::function<QWidget*()> keyTarget);

    /// Ends the wait going on, if any.
    static void end();

    /// A wait goes on for the window.
    static bool awaits(const QWidget* window);

    /// The program is done with a top-level window (the window of a stack docked under another): when it is
    /// the one the keys still go to, the wait keeps it on the screen, behind the others, until it ends, and
    /// then hides and deletes it (hidden now, it would hand the focus to whichever window the window manager picks,
    /// and deleted, the keys already on their way to it would be lost). True when it took the window; else
    /// the caller hides and deletes it.
    static bool keepWhileKeysComeTo(QWidget* window);

protected:
    /// While a wait goes on, the keys the window system sends to the window that had the focus are handed on.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ActivationWait() = default;
    static ActivationWait& instance();

    /// The window system answered, or the user turned elsewhere: true when the wait is to end now.
    bool answered() const;
    void focusWindowChanged(QWindow* now);
    void stop();

    QPointer<QWidget> awaited_;
    std::function<QWidget*()> keyTarget_;
    /// The window the keys still go to.
    QPointer<QWindow> source_;
    /// The window the program was done with, kept for the keys (keepWhileKeysComeTo).
    QPointer<QWidget> retired_;
    QElapsedTimer since_;
    bool waiting_ = false;
    /// Counts the waits begun, so that the time-out of one that ended leaves a later one alone.
    unsigned number_ = 0;
    QMetaObject::Connection focusWatch_;
    /// Ends the wait at a press in any window of the program.
    QObject* pressWatch_ = nullptr;
};

}  // namespace quorvalen

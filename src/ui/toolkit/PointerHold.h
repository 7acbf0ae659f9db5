#pragma once

#include <QObject>
#include <QPointer>

class QMouseEvent;
class QWidget;
class QWindow;

namespace quorvalen {

/// Keeps a press that a widget carried into another top-level window going there until its release: a chat
/// torn off its stack moves into a new stack's window in the middle of the drag of its title. The X server
/// goes on sending the pointer to the window the press began in (its implicit grab, which ends by itself at
/// the release), and Qt, which forgets where a press went when the widget changes windows, would hand those
/// events to whatever lies under the pointer there. The hold hands every move and the release that reach that
/// window, or the holder's own, to the holder instead. It takes no grab of its own: a click the user makes
/// right after the release goes where it is aimed.
///
/// A hold begins with begin() and ends in one place, end(), however the press ends: with its release, which
/// the holder receives; or early, without it (the holder hidden or destroyed, its window hidden or minimized),
/// when the program's release catcher (ReleaseCatcher.h) takes the pointer until the release comes, so that
/// Qt does not go on taking the button for held. One hold per window; UI thread only.
class PointerHold : public QObject {
public:
    /// For the top-level window the holder is in; the window owns the hold.
    explicit PointerHold(QWidget* window);
    ~PointerHold() override;

    /// Holds the pointer for `pressed` (the window or a widget in it) while a mouse button is held, the press
    /// having begun in the top-level window `pressedIn`: an earlier hold ends first. Nothing when no button is
    /// held or the widget is not in the window.
    void begin(QWidget* pressed, QWidget* pressedIn);

    /// The press ends without its release reaching the holder (the window leaves the screen): the hold ends
    /// at once. Nothing while no hold lasts.
    void endEarly();

    bool holding() const { return holding_; }
    /// The widget the hold is for; null while none lasts.
    QWidget* holder() const { return holder_; }

protected:
    /// The pointer's moves and release that reach the windows go to the holder; the holder hidden ends the
    /// hold early.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Ending {
        /// The release reached the holder: the catching window leaves the screen.
        Released,
        /// Without the release: the catching window takes the pointer until it comes (or leaves the screen
        /// when no button is held any more).
        Early,
        /// Another hold takes the same press over.
        Replaced,
    };
    /// Lets go of the pointer.
    void end(Ending ending);
    /// Hands the move or release to the holder, at its place on the screen.
    void forward(const QMouseEvent& event);
    void watch(QWindow* window);

    QWidget* window_;
    bool holding_ = false;
    /// The widget the press went to; null once it is destroyed.
    QPointer<QWidget> holder_;
    /// The native windows whose pointer events go to the holder: the one the press began in, and the
    /// holder's own.
    QPointer<QWindow> pressedIn_;
    QPointer<QWindow> own_;
    QMetaObject::Connection holderGone_;
};

}  // namespace quorvalen

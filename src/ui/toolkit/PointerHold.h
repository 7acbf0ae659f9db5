#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace quorvalen {

/// Keeps a press that a widget carried into another top-level window going there until its release: a chat
/// torn off its stack moves into a new stack's window in the middle of the drag of its title, and Qt forgets
/// where a press went when the widget changes windows while the X server goes on sending the pointer to the
/// window the press began in. The hold points both at the new window (a Qt mouse grab for the widget, an X
/// pointer grab for the window) until the release has reached the widget.
///
/// A hold begins with begin() and ends in one place, end(), however the press ends: with its release, which
/// the holder receives first; or early, without it (the holder hidden or destroyed, the window hidden or
/// minimized), when the program's release catcher (ReleaseCatcher.h) takes the pointer until the release
/// comes, so that Qt does not go on taking the button for held. One hold per window; UI thread only.
class PointerHold : public QObject {
public:
    /// For the top-level window the holder is in; the window owns the hold.
    explicit PointerHold(QWidget* window);
    ~PointerHold() override;

    /// Holds the pointer for `pressed` (the window or a widget in it) while a mouse button is held: an
    /// earlier hold ends first. Nothing when no button is held or the widget is not in the window.
    void begin(QWidget* pressed);

    /// The press ends without its release reaching the holder (the window leaves the screen): the hold ends
    /// at once. Nothing while no hold lasts.
    void endEarly();

    /// The window's native window was exposed: the X server grants a pointer grab only now.
    void windowExposed();

    bool holding() const { return holding_; }

protected:
    /// The holder's release ends the hold right after the holder has seen it; the holder hidden ends it early.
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
    void grabPointer();

    QWidget* window_;
    bool holding_ = false;
    /// The widget the press went to; null once it is destroyed.
    QPointer<QWidget> holder_;
    QMetaObject::Connection holderGone_;
    /// The X server granted the window the pointer.
    bool grabbed_ = false;
    /// Set while the release is handed to the holder, after which the hold ends.
    bool releasing_ = false;
};

}  // namespace quorvalen

#include "ActivationOrigin.h"

#include "ActivationWait.h"

#include <QEvent>
#include <QGuiApplication>

namespace quorvalen {

void ActivationOrigin::asked(bool windowActive) {
    asked_ = !windowActive;
    askedAt_.start();
}

void ActivationOrigin::follow(const QEvent& event) {
    if (!event.spontaneous()) {
        return;
    }
    switch (event.type()) {
    case QEvent::FocusIn:
        // An answer that comes later than a window manager gives one is the window system's own. The ask
        // holds for the focus coming back while it is answered: a window manager may take the focus away
        // for a moment and give it back (openbox does as the window the keys came from goes), which no press
        // of the user's brought about.
        unasked_ = !asked_ || askedAt_.elapsed() > ActivationWait::kAnswerTime;
        break;
    case QEvent::FocusOut:
        // Gone to another window of the program: the user is there, or the program asked for it.
        if (QGuiApplication::focusWindow() != nullptr) {
            asked_ = false;
        }
        break;
    case QEvent::MouseButtonPress:
        pressActivated_ = unasked_;
        unasked_ = false;
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: unasked_ = false; break;
    default: break;
    }
}

}  // namespace quorvalen

#include "ActivationOrigin.h"

#include "ActivationWait.h"

#include <QEvent>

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
        // An answer that comes later than a window manager gives one is the window system's own.
        unasked_ = !asked_ || askedAt_.elapsed() > ActivationWait::kAnswerTime;
        asked_ = false;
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

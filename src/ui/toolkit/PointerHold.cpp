#include "PointerHold.h"

#include "ReleaseCatcher.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace quorvalen {

PointerHold::PointerHold(QWidget* window) : QObject(window), window_(window) {}

PointerHold::~PointerHold() {
    QObject::disconnect(holderGone_);
}

void PointerHold::begin(QWidget* pressed) {
    if (QGuiApplication::mouseButtons() == Qt::NoButton || pressed == nullptr ||
        (pressed != window_ && !window_->isAncestorOf(pressed))) {
        return;
    }
    if (holding_) {
        end(Ending::Replaced);
    }
    holding_ = true;
    holder_ = pressed;
    holder_->installEventFilter(this);
    holderGone_ = QObject::connect(holder_, &QObject::destroyed, this, [this] { end(Ending::Early); });
    holder_->grabMouse();
    // On the screen from now on, so that it can take the pointer over at once should the hold end early.
    prepareReleaseCatch();
    grabPointer();
}

void PointerHold::windowExposed() {
    grabPointer();
}

void PointerHold::grabPointer() {
    // The X server refuses a grab on a window that is not mapped yet; its first exposure tries again, while
    // the press lasts: exposed after the release (which is on its way to the holder), a grab would take the
    // user's next click, wherever it is.
    QWindow* handle = window_->windowHandle();
    if (holding_ && !grabbed_ && handle != nullptr && handle->isExposed() &&
        QGuiApplication::mouseButtons() != Qt::NoButton) {
        grabbed_ = handle->setMouseGrabEnabled(true);
    }
}

void PointerHold::endEarly() {
    if (holding_) {
        end(Ending::Early);
    }
}

void PointerHold::end(Ending ending) {
    QObject::disconnect(holderGone_);
    if (holder_ != nullptr) {
        holder_->removeEventFilter(this);
        if (QWidget::mouseGrabber() == holder_) {
            holder_->releaseMouse();
        }
    }
    if (grabbed_ && window_->windowHandle() != nullptr) {
        window_->windowHandle()->setMouseGrabEnabled(false);
    }
    holder_ = nullptr;
    grabbed_ = false;
    holding_ = false;
    switch (ending) {
    case Ending::Released: endReleaseCatch(); break;
    case Ending::Early:
        // The release still has to reach the program, wherever the pointer is then.
        catchRelease();
        break;
    case Ending::Replaced: break;  // the press goes on, held for another widget
    }
}

bool PointerHold::eventFilter(QObject* watched, QEvent* event) {
    if (watched != holder_) {
        return false;
    }
    if (event->type() == QEvent::Hide) {
        end(Ending::Early);
    } else if (event->type() == QEvent::MouseButtonRelease && !releasing_ &&
               static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
        // The holder sees the release first, and the hold ends right after it: a click the user makes at
        // once, whose events may follow in the same batch from the window system, goes where it is aimed.
        const QPointer<QWidget> holder = holder_;
        releasing_ = true;
        QCoreApplication::sendEvent(holder, event);
        releasing_ = false;
        if (holding_) {  // unless the release destroyed the holder, which ended the hold
            end(Ending::Released);
        }
        return true;
    }
    return false;
}

}  // namespace quorvalen

#include "PointerHold.h"

#include "ReleaseCatcher.h"
#include "ScreenGeometry.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace quorvalen {

PointerHold::PointerHold(QWidget* window) : QObject(window), window_(window) {}

PointerHold::~PointerHold() {
    QObject::disconnect(holderGone_);
}

void PointerHold::begin(QWidget* pressed, QWidget* pressedIn) {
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
    pressedIn_ = pressedIn != nullptr ? pressedIn->window()->windowHandle() : nullptr;
    own_ = window_->windowHandle();
    watch(pressedIn_);
    if (own_ != pressedIn_) {
        watch(own_);
    }
    // On the screen from now on, so that it can take the pointer over at once should the hold end early.
    prepareReleaseCatch();
}

void PointerHold::watch(QWindow* window) {
    if (window != nullptr) {
        window->installEventFilter(this);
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
    }
    for (QWindow* window : {pressedIn_.data(), own_.data()}) {
        if (window != nullptr) {
            window->removeEventFilter(this);
        }
    }
    holder_ = nullptr;
    pressedIn_ = nullptr;
    own_ = nullptr;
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

void PointerHold::forward(const QMouseEvent& event) {
    const QPointF global = event.globalPosition();
    // Where the program has the holder on the screen, which its moves during the drag have changed at once
    // (the window system's reports follow a moment later).
    const QPointF local = global - QPointF(screenGeometry(*holder_).topLeft());
    QMouseEvent handed(event.type(), local, local, global, event.button(), event.buttons(), event.modifiers(),
                       event.pointingDevice());
    QCoreApplication::sendEvent(holder_, &handed);
}

bool PointerHold::eventFilter(QObject* watched, QEvent* event) {
    if (!holding_) {
        return false;
    }
    if (watched == holder_) {
        if (event->type() == QEvent::Hide) {
            end(Ending::Early);
        }
        return false;
    }
    if (watched != pressedIn_ && watched != own_) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    forward(*mouse);
    // The holder has seen the release: the hold ends right after it (unless the release destroyed the holder,
    // which ended the hold), and a click the user makes at once goes where it is aimed.
    if (holding_ && type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton) {
        end(Ending::Released);
    }
    return true;
}

}  // namespace quorvalen

#include "StackWindow.h"

#include "ReleaseCatcher.h"
#include "ScreenGeometry.h"
#include "StackMember.h"
#include "WindowStack.h"

#include "platform/WindowHelpers.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

namespace quorvalen {

StackWindow::StackWindow(WindowStack* stack)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), stack_(stack) {
    setObjectName(QStringLiteral("windowStack"));
    // Shown when a member is shown, which is not a reason to take the focus from where the user is.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void StackWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The native window exists from the first show on (making it earlier would let the window manager
    // place the window itself); filtering it again only moves the filter to the front.
    windowHandle()->installEventFilter(this);
    if (activateOnShow_) {
        activateOnShow_ = false;
        activateWindow();  // the window system grants it once the window is mapped
    }
}

void StackWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (stack_ != nullptr) {
        stack_->fitToWindow();
    }
    placeRestored();
}

void StackWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeRestored();
}

void StackWindow::placeRestored() {
    // The window manager gives a window back from maximized its old size, grown to the minimum its chats
    // need now, at its old place, in a step or two: a place that leaves the work area is mended, once.
    if (!backFromMaximized_ || stack_ == nullptr || isMaximized() || isMinimized()) {
        return;
    }
    // Judged once Qt has every step of the window manager's answer: while it still holds one of the
    // maximize (its size at the old place) when the restore begins, that place could be taken for one past
    // the work area, and the window asked there would stay at the maximized size.
    const QRect onServer = geometryOnServer(this);
    if (geometry() != onServer) {
        return;
    }
    if (stack_->keepOnWorkArea()) {
        backFromMaximized_ = false;
        return;
    }
    // Where the window manager has put it whole, away from the maximized place (the work area, which it may
    // still hold when the restore begins), at the size its chats need: nothing was left to mend, and a later
    // move of the window manager's, which the user asks for, stays where it puts the window.
    const Rect work = workAreaAt(onServer.center().x(), onServer.center().y());
    if (onServer != work.toQRect() && size() == size().expandedTo(stack_->leastSize())) {
        backFromMaximized_ = false;
    }
}

void StackWindow::callSoon(std::function<void(WindowStack&)> step) {
    QMetaObject::invokeMethod(
        this,
        [this, step = std::move(step)] {
            if (stack_ != nullptr) {
                step(*stack_);
            }
        },
        Qt::QueuedConnection);
}

void StackWindow::watch(QWidget* member) {
    member->installEventFilter(this);
}

void StackWindow::unwatch(QWidget* member) {
    member->removeEventFilter(this);
}

void StackWindow::updateVisibility() {
    bool anyShown = false;
    if (stack_ != nullptr) {
        for (QWidget* member : stack_->members()) {
            anyShown = anyShown || !member->isHidden();
        }
    }
    if (anyShown && isHidden()) {
        show();
    } else if (!anyShown && !isHidden()) {
        hide();
    }
}

void StackWindow::activateByProgram() {
    // An active window gets no activation again, and none is awaited.
    activationAsked_ = !isActiveWindow();
    askedAt_.start();
    if (activationAsked_) {
        awaitedActivation() = this;
    }
    // A window not shown yet has no native window to ask for (a chat opened again asks before its new stack
    // shows): it asks as it shows.
    activateOnShow_ = windowHandle() == nullptr || isHidden();
    activateWindow();
}

QPointer<StackWindow>& StackWindow::awaitedActivation() {
    static QPointer<StackWindow> window;
    return window;
}

QWidget* StackWindow::keyTarget() const {
    QWidget* member = nullptr;
    if (stack_ != nullptr) {
        member = stack_->activeWindow() != nullptr ? stack_->activeWindow() : stack_->firstWindow();
    }
    if (member == nullptr) {
        return focusWidget();
    }
    auto* answers = dynamic_cast<StackMember*>(member);
    QWidget* target = answers != nullptr ? answers->stackKeyTarget() : nullptr;
    return target != nullptr ? target : member;
}

bool StackWindow::forwardToAwaited(QEvent* event) {
    StackWindow* awaited = awaitedActivation();
    if (awaited == nullptr || awaited == this) {
        return false;
    }
    if (awaited->isActiveWindow() || !awaited->activationAsked_ ||
        awaited->askedAt_.elapsed() > kActivationAnswerTime) {
        awaitedActivation() = nullptr;
        return false;
    }
    // The window system still sends the keys to the window that had the activation (as the user typed on
    // at once after a tear-off or a dock), which no longer holds the chat the user is in.
    QWidget* target = awaited->keyTarget();
    if (target == nullptr) {
        return false;
    }
    QCoreApplication::sendEvent(target, event);
    return true;
}

void StackWindow::followActivation(QEvent* event) {
    if (!event->spontaneous()) {
        return;
    }
    switch (event->type()) {
    case QEvent::FocusIn:
        activatedUnasked_ = !activationAsked_ || askedAt_.elapsed() > kActivationAnswerTime;
        activationAsked_ = false;
        break;
    case QEvent::MouseButtonPress:
        pressActivated_ = activatedUnasked_;
        activatedUnasked_ = false;
        backFromMaximized_ = false;  // the user handles the window now
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: activatedUnasked_ = false; break;
    default: break;
    }
}

void StackWindow::holdPointerWhilePressed(QWidget* pressed) {
    if (QGuiApplication::mouseButtons() == Qt::NoButton || pressed == nullptr ||
        (pressed != this && !isAncestorOf(pressed))) {
        return;
    }
    // Qt forgets where a press went when the widget changes windows, and the X server keeps sending the
    // pointer to the window the press was in: both are pointed here.
    holder_ = pressed;
    holder_->installEventFilter(this);
    holderGone_ = QObject::connect(holder_, &QObject::destroyed, this, [this] {
        releasePointer();
        catchRelease();
    });
    activeDuringHold_ = isActiveWindow();
    holder_->grabMouse();
    prepareReleaseCatch();
    grabPointer();
}

void StackWindow::grabPointer() {
    // The X server refuses a grab on a window that is not mapped yet; the window's first exposure tries
    // again, while the press lasts: exposed after the release (which is on its way to the holder), a grab
    // would take the user's next click, wherever it is.
    if (holder_ != nullptr && !grabbed_ && windowHandle()->isExposed() &&
        QGuiApplication::mouseButtons() != Qt::NoButton) {
        grabbed_ = windowHandle()->setMouseGrabEnabled(true);
    }
}

void StackWindow::releasePointer() {
    QObject::disconnect(holderGone_);
    if (holder_ != nullptr) {
        holder_->removeEventFilter(this);
        if (QWidget::mouseGrabber() == holder_) {
            holder_->releaseMouse();
        }
    }
    if (grabbed_ && windowHandle() != nullptr) {
        windowHandle()->setMouseGrabEnabled(false);
    }
    holder_ = nullptr;
    grabbed_ = false;
    activeDuringHold_ = false;
}

void StackWindow::endHoldEarly() {
    if (holder_ == nullptr && !grabbed_) {
        return;
    }
    // The press ends without its release reaching the holder (the chat closed or was carried off, the window
    // went from the screen, another window took the focus): held on, the pointer would go nowhere else. The
    // release still has to reach the program, wherever the pointer is then.
    releasePointer();
    catchRelease();
}

void StackWindow::closeEvent(QCloseEvent* event) {
    // The members decide for themselves; the window follows them out of sight (updateVisibility) and is
    // never destroyed by a close, only by its stack.
    event->ignore();
    if (stack_ == nullptr) {
        return;
    }
    const Vector<QWidget*> members = stack_->members();
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (stack_ != nullptr && stack_->indexOf(*it) >= 0) {
            (*it)->close();
        }
    }
}

bool StackWindow::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && stack_ != nullptr) {
        stack_->followLeastSize();
    }
    return QWidget::event(event);
}

void StackWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    endHoldEarly();
}

void StackWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        endHoldEarly();
    }
    if (event->type() == QEvent::ActivationChange && holder_ != nullptr) {
        // The torn window takes the activation a moment after the press that tore it off; losing it after
        // that, it loses the press.
        if (isActiveWindow()) {
            activeDuringHold_ = true;
        } else if (activeDuringHold_) {
            endHoldEarly();
        }
    }
    if (event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        backFromMaximized_ = (old & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0 && !isMaximized() &&
                             !isFullScreen() && !isMinimized();
        placeRestored();
        if (stack_ != nullptr && !isMinimized() && (old & Qt::WindowMinimized)) {
            stack_->restored();
            return;
        }
    }
    if (event->type() != QEvent::ActivationChange || stack_ == nullptr || !isActiveWindow() ||
        isMinimized()) {
        return;
    }
    QWidget* target = stack_->activeWindow() != nullptr ? stack_->activeWindow() : stack_->firstWindow();
    QWidget* focus = focusWidget();
    if (target != nullptr && (focus == nullptr || (focus != target && !target->isAncestorOf(focus)))) {
        target->setFocus(Qt::ActiveWindowFocusReason);
    }
}

bool StackWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == windowHandle()) {
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && event->spontaneous() &&
            forwardToAwaited(event)) {
            return true;
        }
        followActivation(event);
        if (type == QEvent::MouseButtonPress) {
            if (event->spontaneous() && awaitedActivation() != this) {
                awaitedActivation() = nullptr;  // the user turned to this window
            }
            // The widget Qt gives a first press to, by the same rule.
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->buttons() == press->button()) {
                QWidget* child = childAt(press->position().toPoint());
                pressed_ = child != nullptr ? child : this;
            }
        } else if (type == QEvent::Expose) {
            grabPointer();
            if (stack_ != nullptr && windowHandle()->isExposed()) {
                stack_->followLeastSize();  // the minimum it could not raise before
            }
        }
    } else if (watched == holder_) {
        if (type == QEvent::Hide) {
            endHoldEarly();
        } else if (type == QEvent::MouseButtonRelease && !releasing_ &&
                   static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
            // The holder sees the release first, and the hold ends right after it: a click the user makes at
            // once, whose events may follow in the same batch from the window system, goes where it is aimed.
            const QPointer<QWidget> holder = holder_;
            releasing_ = true;
            QCoreApplication::sendEvent(holder, event);
            releasing_ = false;
            releasePointer();
            endReleaseCatch();
            return true;
        }
    } else if (type == QEvent::ShowToParent || type == QEvent::HideToParent) {
        updateVisibility();
    }
    return false;
}

}  // namespace quorvalen

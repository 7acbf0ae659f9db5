#include "StackWindow.h"

#include "ActivationWait.h"
#include "PointerHold.h"
#include "StackMember.h"
#include "WindowStack.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

namespace quorvalen {

namespace {

/// How soon a restore that has not settled is judged again, in milliseconds.
constexpr int kSettleCheckInterval = 50;

std::function<void(QWidget&)>& activationRequest() {
    static std::function<void(QWidget&)> request;
    return request;
}

void requestActivation(QWidget& window) {
    if (activationRequest()) {
        activationRequest()(window);
    } else {
        window.activateWindow();
    }
}

}  // namespace

StackWindow::StackWindow(WindowStack* stack)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      stack_(stack),
      hold_(new PointerHold(this)),
      settleCheck_(new QTimer(this)) {
    setObjectName(QStringLiteral("windowStack"));
    settleCheck_->setSingleShot(true);
    settleCheck_->setInterval(kSettleCheckInterval);
    connect(settleCheck_, &QTimer::timeout, this, [this] {
        if (stack_ != nullptr) {
            stack_->settleRestore();
        }
    });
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
        requestActivation(*this);  // the window system grants it once the window is mapped
    }
}

void StackWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (stack_ != nullptr) {
        stack_->fitToWindow();
        stack_->settleRestore();
    }
}

void StackWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (stack_ != nullptr) {
        stack_->followMove();
        stack_->settleRestore();
    }
}

void StackWindow::settleRestoreSoon() {
    if (!settleCheck_->isActive()) {
        settleCheck_->start();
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

void StackWindow::setActivationRequest(std::function<void(QWidget&)> request) {
    activationRequest() = std::move(request);
}

void StackWindow::activateByProgram() {
    origin_.asked(isActiveWindow());
    // A window not shown yet has no native window to ask for (a chat opened again asks before its new stack
    // shows): it asks as it shows.
    activateOnShow_ = windowHandle() == nullptr || isHidden();
    requestActivation(*this);
}

void StackWindow::activateForCarry(QWidget* from) {
    activateByProgram();
    ActivationWait::begin(this, from, [this] { return keyTarget(); });
}

void StackWindow::holdPointerWhilePressed(QWidget* pressed, QWidget* pressedIn) {
    hold_->begin(pressed, pressedIn);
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
    hold_->endEarly();  // the X server ends a grab on a window that leaves the screen
}

void StackWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        hold_->endEarly();
    }
    if (event->type() == QEvent::WindowStateChange && stack_ != nullptr) {
        const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        if (!isMinimized() && (old & Qt::WindowMinimized)) {
            stack_->restored();
            return;
        }
        stack_->followWindowState();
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
        origin_.follow(*event);
        if (event->spontaneous() &&
            titleDoubleClick_.drops(*event, type == QEvent::MouseButtonPress
                                                ? childAt(static_cast<QMouseEvent*>(event)->position().toPoint())
                                                : nullptr)) {
            return true;
        }
        if (type == QEvent::MouseButtonPress) {
            if (event->spontaneous() && stack_ != nullptr) {
                stack_->userHandlesWindow();
            }
            // The widget Qt gives a first press to, by the same rule.
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->buttons() == press->button()) {
                QWidget* child = childAt(press->position().toPoint());
                pressed_ = child != nullptr ? child : this;
            }
        } else if (type == QEvent::Expose) {
            if (stack_ != nullptr && windowHandle()->isExposed()) {
                stack_->followLeastSize();  // the minimum it could not raise before
            }
        }
    } else if ((type == QEvent::ShowToParent || type == QEvent::HideToParent) &&
               (stack_ == nullptr || !stack_->placing_)) {
        updateVisibility();  // a plan being applied shows the window once it has placed it
    }
    return false;
}

}  // namespace quorvalen

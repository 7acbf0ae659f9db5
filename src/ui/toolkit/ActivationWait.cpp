#include "ActivationWait.h"

#include "platform/WindowManagerState.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace quorvalen {

ActivationWait& ActivationWait::instance() {
    // Made on first use and kept for the program's life.
    static ActivationWait* wait = new ActivationWait;
    return *wait;
}

void ActivationWait::begin(QWidget* awaited, std::function<QWidget*()> keyTarget) {
    ActivationWait& wait = instance();
    wait.stop();
    if (awaited == nullptr || awaited->isActiveWindow()) {
        return;
    }
    wait.awaited_ = awaited;
    wait.keyTarget_ = std::move(keyTarget);
    wait.source_ = QGuiApplication::focusWindow();
    wait.since_.start();
    wait.waiting_ = true;
    qApp->installEventFilter(&wait);
    wait.focusWatch_ = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &wait,
                                        [&wait](QWindow* now) { wait.focusWindowChanged(now); });
}

void ActivationWait::end() {
    instance().stop();
}

bool ActivationWait::awaits(const QWidget* window) {
    const ActivationWait& wait = instance();
    return wait.waiting_ && window != nullptr && wait.awaited_ == window;
}

void ActivationWait::stop() {
    if (!waiting_) {
        return;
    }
    waiting_ = false;
    qApp->removeEventFilter(this);
    QObject::disconnect(focusWatch_);
    awaited_ = nullptr;
    keyTarget_ = nullptr;
    source_ = nullptr;
}

bool ActivationWait::answered() const {
    return awaited_ == nullptr || awaited_->isHidden() || awaited_->isActiveWindow() ||
           since_.elapsed() > kAnswerTime || demandsAttention(*awaited_);
}

void ActivationWait::focusWindowChanged(QWindow* now) {
    // The focus leaving the window the keys went to for none is the window system on its way to the answer;
    // it coming to any window, the awaited one or another, is the answer or the user elsewhere.
    if (now != nullptr && now != source_) {
        stop();
    }
}

bool ActivationWait::eventFilter(QObject* watched, QEvent* event) {
    if (!waiting_ || !event->spontaneous() || !watched->isWindowType()) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        stop();  // the user turned to where the pointer is
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const QWidget* awaited = awaited_;
        if (answered() || (awaited != nullptr && watched == awaited->windowHandle())) {
            stop();
            return false;
        }
        QWidget* target = keyTarget_ ? keyTarget_() : nullptr;
        if (target == nullptr) {
            return false;
        }
        QCoreApplication::sendEvent(target, event);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace quorvalen

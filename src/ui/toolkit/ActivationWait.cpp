#include "ActivationWait.h"

#include "platform/WindowManagerState.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace quorvalen {

namespace {

/// Watches every event of the program, only looking: a press in any of its windows calls `pressed`.
class PressWatch : public QObject {
public:
    explicit PressWatch(std::function<void()> pressed) : pressed_(std::move(pressed)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && event->spontaneous() && watched->isWindowType()) {
            pressed_();
        }
        return false;
    }

private:
    std::function<void()> pressed_;
};

}  // namespace

ActivationWait& ActivationWait::instance() {
    // Made on first use and kept for the program's life.
    static ActivationWait* wait = new ActivationWait;
    return *wait;
}

void ActivationWait::begin(QWidget* awaited, QWidget* source, std::function<QWidget*()> keyTarget) {
    ActivationWait& wait = instance();
    wait.stop();
    if (awaited == nullptr || awaited->isActiveWindow()) {
        return;
    }
    wait.awaited_ = awaited;
    wait.keyTarget_ = std::move(keyTarget);
    wait.source_ = source != nullptr ? source->window()->windowHandle() : QGuiApplication::focusWindow();
    wait.since_.start();
    wait.waiting_ = true;
    // The keys reach the source (its own filter: the application's filters see them as they came); a press
    // anywhere ends the wait.
    if (wait.source_ != nullptr) {
        wait.source_->installEventFilter(&wait);
    }
    static PressWatch* presses = new PressWatch([] { end(); });
    qApp->installEventFilter(presses);
    wait.pressWatch_ = presses;
    wait.focusWatch_ = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &wait,
                                        [&wait](QWindow* now) { wait.focusWindowChanged(now); });
    // An answer that never comes (a refusal the window manager does not mark, no key typed since) ends the
    // wait all the same: a window kept for the keys leaves the screen then.
    const unsigned number = ++wait.number_;
    QTimer::singleShot(kAnswerTime, &wait, [&wait, number] {
        if (wait.number_ == number) {
            wait.stop();
        }
    });
}

void ActivationWait::end() {
    instance().stop();
}

bool ActivationWait::awaits(const QWidget* window) {
    const ActivationWait& wait = instance();
    return wait.waiting_ && window != nullptr && wait.awaited_ == window;
}

bool ActivationWait::keepWhileKeysComeTo(QWidget* window) {
    ActivationWait& wait = instance();
    if (!wait.waiting_ || window == nullptr || window->windowHandle() == nullptr ||
        window->windowHandle() != wait.source_) {
        return false;
    }
    // Out of sight behind the window the chats went to, where it is: the window system may hand the keys to
    // whatever window lies under the pointer while the focus moves, and a window changing its size there
    // lets the window manager's frame take them.
    window->lower();
    wait.retired_ = window;
    return true;
}

void ActivationWait::stop() {
    if (QWidget* retired = retired_) {
        retired_ = nullptr;
        retired->hide();
        retired->deleteLater();
    }
    if (!waiting_) {
        return;
    }
    waiting_ = false;
    if (source_ != nullptr) {
        source_->removeEventFilter(this);
    }
    if (pressWatch_ != nullptr) {
        qApp->removeEventFilter(pressWatch_);
    }
    QObject::disconnect(focusWatch_);
    awaited_ = nullptr;
    keyTarget_ = nullptr;
    source_ = nullptr;
}

bool ActivationWait::answered() const {
    // A refusal leaves the keys in the window the user was in, when that window still holds chats (a tear-off);
    // the window of a stack docked under another holds none, and they go on to the chat the user carried.
    return awaited_ == nullptr || awaited_->isHidden() || awaited_->isActiveWindow() ||
           since_.elapsed() > kAnswerTime || (retired_ == nullptr && demandsAttention(*awaited_));
}

void ActivationWait::focusWindowChanged(QWindow* now) {
    // The focus leaving the window the keys went to for none is the window system on its way to the answer;
    // it coming to any window, the awaited one or another, is the answer or the user elsewhere.
    if (now != nullptr && now != source_) {
        stop();
    }
}

bool ActivationWait::eventFilter(QObject* watched, QEvent* event) {
    if (!waiting_ || !event->spontaneous() || watched != source_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (answered()) {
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

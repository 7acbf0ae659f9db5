#include "ReleaseCatcher.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace quorvalen {

namespace {

/// The window that holds the pointer until the release: 1 x 1 pixel off the screen, out of the window
/// manager's hands (it takes no focus and has no task-bar entry). A widget, so that Qt hands the release to
/// it and forgets the widget the press went to, which would otherwise go on receiving the pointer's moves.
class CatcherWindow : public QWidget {
public:
    CatcherWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
        setObjectName(QStringLiteral("releaseCatcher"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(-100, -100, 1, 1);
    }

    void prepare() {
        if (isHidden()) {
            show();
        }
    }

    void catchNow() {
        if (QGuiApplication::mouseButtons() == Qt::NoButton) {
            end();  // the release came already: nothing to catch, and the window leaves the screen
            return;
        }
        waiting_ = true;
        prepare();
        grabMouse();
        takePointer();
    }

    void end() {
        if (!waiting_) {
            hide();
        }
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            takePointer();  // the X server grants no grab on a window not yet mapped
        }
        return QWidget::event(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->buttons() == Qt::NoButton) {
            letGo();
        }
    }

private:
    void takePointer() {
        if (!waiting_ || windowHandle() == nullptr || !windowHandle()->isExposed()) {
            return;
        }
        if (QGuiApplication::mouseButtons() == Qt::NoButton || !windowHandle()->setMouseGrabEnabled(true)) {
            letGo();
        }
    }

    void letGo() {
        waiting_ = false;
        if (QWidget::mouseGrabber() == this) {
            releaseMouse();
        }
        if (windowHandle() != nullptr) {
            windowHandle()->setMouseGrabEnabled(false);
        }
        hide();
    }

    bool waiting_ = false;
};

CatcherWindow& catcher() {
    // Made on first use and kept for the program's life (Qt deletes no top-level widget of its own).
    static CatcherWindow* window = new CatcherWindow;
    return *window;
}

}  // namespace

void prepareReleaseCatch() { catcher().prepare(); }

void catchRelease() { catcher().catchNow(); }

void endReleaseCatch() { catcher().end(); }

}  // namespace quorvalen

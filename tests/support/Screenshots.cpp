#include "support/Screenshots.h"

#include "support/QtWait.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace testsupport {

namespace {

/// A window just shown is black on the screen until the server has mapped it and received its pixels:
/// waits for the exposure, paints the window now (Qt sends the pixels at once) and waits for the server to
/// have handled everything sent so far. False when the window was never exposed.
bool paintedOnScreen(QWidget* window) {
    QWindow* handle = window->windowHandle();
    if (handle == nullptr || !waitFor([handle] { return handle->isExposed(); })) {
        return false;
    }
    window->repaint();
    QGuiApplication::sync();
    return true;
}

}  // namespace

QString screenshotFolder() {
    const QString folder = QStringLiteral(QUORVALEN_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder;
}

bool saveScreenshot(const QImage& image, const QString& name) {
    return !image.isNull() && image.save(screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QImage saveScreenshot(QWidget* widget, const QString& name) {
    if (widget == nullptr) {
        return {};
    }
    QImage picture;
    const bool onXServer = QGuiApplication::platformName() == QLatin1String("xcb");
    if (onXServer && widget->isWindow() && widget->isVisible()) {
        if (!paintedOnScreen(widget)) {
            return {};
        }
        QScreen* screen = widget->screen();
        const QRect frame = widget->frameGeometry();
        // Window 0 is the root: the rectangle of the screen that the window covers, cut-outs included.
        picture = screen->grabWindow(0, frame.x() - screen->geometry().x(), frame.y() - screen->geometry().y(),
                                     frame.width(), frame.height())
                      .toImage();
    } else {
        picture = widget->grab().toImage();
    }
    return saveScreenshot(picture, name) ? picture : QImage();
}

}  // namespace testsupport

#include "support/Screenshots.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace testsupport {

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

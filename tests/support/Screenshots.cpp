#include "support/Screenshots.h"

#include "support/QtWait.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTransform>
#include <QWidget>
#include <QWindow>

namespace testsupport {

namespace {

/// A window just shown is black (or blank) on the screen until the server has mapped it and holds what Qt
/// painted: waits for the exposure, then until the screen shows the window as it renders itself now (within
/// its mask; the part on the screen), for at most a few seconds: a window covered in part by another never
/// matches, and is taken as it is. False when the window was never exposed.
bool paintedOnScreen(QWidget* window) {
    QWindow* handle = window->windowHandle();
    if (handle == nullptr || !waitFor([handle] { return handle->isExposed(); })) {
        return false;
    }
    QScreen* screen = window->screen();
    const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    QRegion shape = window->mask().isEmpty() ? QRegion(window->rect()) : window->mask();
    shape &= QRegion(screen->geometry().translated(-origin));
    // Both pictures hold the screen's pixels, a scale factor's worth of them to each of Qt's.
    const qreal ratio = painted.devicePixelRatio();
    shape = QTransform::fromScale(ratio, ratio).map(shape);
    const auto shown = [&] {
        const QImage onScreen = screen
                                    ->grabWindow(0, origin.x() - screen->geometry().x(),
                                                 origin.y() - screen->geometry().y(), window->width(),
                                                 window->height())
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
        for (const QRect& band : shape) {
            for (int y = band.top(); y <= band.bottom(); ++y) {
                for (int x = band.left(); x <= band.right(); ++x) {
                    if (!onScreen.valid(x, y) || onScreen.pixel(x, y) != painted.pixel(x, y)) {
                        return false;
                    }
                }
            }
        }
        return true;
    };
    window->update();
    waitFor(shown, std::chrono::seconds(3));
    return true;
}

/// A scaled run's pictures are named apart from an unscaled run's of the same windows ("@2x" for
/// QT_SCALE_FACTOR=2), so neither overwrites the other.
QString scaleSuffix() {
    const QString factor = qEnvironmentVariable("QT_SCALE_FACTOR");
    return factor.isEmpty() || factor == QLatin1String("1") ? QString() : QLatin1Char('@') + factor + QLatin1Char('x');
}

}  // namespace

QString screenshotFolder() {
    const QString folder = QStringLiteral(QUORVALEN_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder;
}

bool saveScreenshot(const QImage& image, const QString& name) {
    return !image.isNull() &&
           image.save(screenshotFolder() + QLatin1Char('/') + name + scaleSuffix() + QStringLiteral(".png"));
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
    if (!saveScreenshot(picture, name)) {
        return {};
    }
    // Checks on the picture are written in Qt's pixels: at a scale factor each of them is the screen's
    // pixel at its place (the file keeps them all).
    const QSize inQtPixels = picture.deviceIndependentSize().toSize();
    if (picture.size() != inQtPixels) {
        picture = picture.scaled(inQtPixels, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        picture.setDevicePixelRatio(1);
    }
    return picture;
}

}  // namespace testsupport

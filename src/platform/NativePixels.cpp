#include "NativePixels.h"

#include <QGuiApplication>
#include <QScreen>

namespace quorvalen {

namespace {

/// Scales about the origin as Qt does (QPoint and QSize round each coordinate to the nearest integer), by
/// the same product, so that a conversion lands on the very pixel Qt's own does.
QPoint scaled(QPoint point, qreal by, QPoint origin) {
    return (point - origin) * by + origin;
}

}  // namespace

ScreenScale screenScale(const QScreen* screen) {
    if (screen == nullptr) {
        return {};
    }
    return {screen->geometry().topLeft(), screen->devicePixelRatio()};
}

ScreenScale screenScaleAt(QPoint point) {
    const QScreen* screen = QGuiApplication::screenAt(point);
    return screenScale(screen != nullptr ? screen : QGuiApplication::primaryScreen());
}

ScreenScale screenScaleAtNative(QPoint native) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        const ScreenScale scale = screenScale(screen);
        if (toNativePixels(screen->geometry(), scale).contains(native)) {
            return scale;
        }
    }
    return screenScale(QGuiApplication::primaryScreen());
}

QPoint fromNativePixels(QPoint native, const ScreenScale& scale) {
    return scaled(native, qreal(1) / scale.factor, scale.origin);
}

QRect fromNativePixels(const QRect& native, const ScreenScale& scale) {
    return {fromNativePixels(native.topLeft(), scale), native.size() * (qreal(1) / scale.factor)};
}

QPoint toNativePixels(QPoint point, const ScreenScale& scale) {
    return scaled(point, scale.factor, scale.origin);
}

QSize toNativePixels(QSize size, const ScreenScale& scale) {
    return size * scale.factor;
}

QRect toNativePixels(const QRect& rect, const ScreenScale& scale) {
    return {toNativePixels(rect.topLeft(), scale), toNativePixels(rect.size(), scale)};
}

}  // namespace quorvalen

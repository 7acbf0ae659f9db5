/*
 * Converts points, rectangles and sizes between Qt's pixels and the X server's. The free
 * conversions look up the scale from a screen position, while those for a window take it from the
 * window's own screen. Geometry is read over xcb, and changes are requested through xdotool with
 * the window's id.
 */
#include "support/ServerPixels.h"

#include "support/PointerInput.h"
#include "support/X11Properties.h"

#include "platform/NativePixels.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <string>

namespace testsupport {

namespace {

// The cast gives null for a plain QCoreApplication and for no application at all; in both cases
// coordinates pass through unchanged.
bool hasGuiApplication() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

/// The scale of the screen the window is on.
quorvalen::ScreenScale scaleOf(const QWidget& window) {
    return quorvalen::screenScale(window.screen());
}

}  // namespace

QPoint toServerPixels(QPoint point) {
    return hasGuiApplication() ? quorvalen::toNativePixels(point, quorvalen::screenScaleAt(point)) : point;
}

QRect fromServerPixels(const QRect& rect) {
    return hasGuiApplication()
               ? quorvalen::fromNativePixels(rect, quorvalen::screenScaleAtNative(rect.topLeft()))
               : rect;
}

QRect geometryOnServer(xcb_connection_t* connection, const QWidget& window) {
    const ServerGeometry g = serverGeometry(connection, static_cast<xcb_window_t>(window.winId()));
    // An all-default geometry counts as no answer and is not scaled.
    if (g == ServerGeometry{}) {
        return {};
    }
    return quorvalen::fromNativePixels(QRect(g.x, g.y, g.width, g.height), scaleOf(window));
}

// True means that xdotool succeeded, not that the window has its new size yet; a caller that
// depends on the size must wait for it.
bool askWindowSize(const QWidget& window, QSize size) {
    const QSize native = quorvalen::toNativePixels(size, scaleOf(window));
    return xdotool({"windowsize", std::to_string(window.winId()), std::to_string(native.width()),
                    std::to_string(native.height())});
}

bool askWindowPlace(const QWidget& window, QPoint place) {
    const QPoint native = quorvalen::toNativePixels(place, scaleOf(window));
    return xdotool({"windowmove", std::to_string(window.winId()), std::to_string(native.x()),
                    std::to_string(native.y())});
}

}  // namespace testsupport

#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

namespace quorvalen {

// Qt's pixels and the window system's. With a scale factor (QT_SCALE_FACTOR, or a screen's own in
// QT_SCREEN_SCALE_FACTORS) one of Qt's device-independent pixels covers `factor` of the window system's
// pixels, counted from the screen's top-left corner, which is the same point in both. Qt converts what it
// hears from the window system itself; whatever the program asks the window system directly (an X server's
// geometries, its stacking, its work area) is in the window system's pixels and must be converted before it
// is set against Qt's. UI thread.

/// How one screen's pixels of Qt's lie over the window system's.
struct ScreenScale {
    QPoint origin;  ///< the screen's top-left corner, the same in both
    qreal factor = 1;
};

/// The scale of the screen (the X11 platform reports no pixel ratio of its own, so the screen's ratio is
/// Qt's factor); factor 1 for null.
ScreenScale screenScale(const QScreen* screen);

/// The scale of the screen at the point in Qt's pixels, or of the primary screen when none is there.
ScreenScale screenScaleAt(QPoint point);

/// The scale of the screen at the point in the window system's pixels, or of the primary screen when none
/// is there.
ScreenScale screenScaleAtNative(QPoint native);

/// Qt's point for the window system's: (native - origin) / factor + origin, rounded to the nearest pixel.
QPoint fromNativePixels(QPoint native, const ScreenScale& scale);

/// Qt's rectangle for the window system's, as Qt converts a window's geometry: the top-left corner as a
/// point, the size divided by the factor, each rounded to the nearest pixel.
QRect fromNativePixels(const QRect& native, const ScreenScale& scale);

/// The window system's point for Qt's: (point - origin) * factor + origin, rounded to the nearest pixel.
QPoint toNativePixels(QPoint point, const ScreenScale& scale);

/// The window system's size for Qt's (a length, wherever it lies): times the factor, rounded.
QSize toNativePixels(QSize size, const ScreenScale& scale);

/// The window system's rectangle for Qt's: the top-left corner as a point, the size as a size.
QRect toNativePixels(const QRect& rect, const ScreenScale& scale);

}  // namespace quorvalen

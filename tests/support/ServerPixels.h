#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <xcb/xcb.h>

class QWidget;

namespace testsupport {

// The X server as a test sees it, in Qt's pixels. With a scale factor (QT_SCALE_FACTOR in a scaled run) the
// server counts pixels of its own, `factor` of them to one of Qt's; tests reason in Qt's pixels, as the
// program does, and the helpers here convert at the server's door (through the program's own conversion,
// platform/NativePixels.h), so a test reads the same at any scale. In a program without a QGuiApplication
// (one that drives another program's windows) nothing is known of a scale and the two are the same. UI
// thread.

/// The server's point for Qt's point on the screen.
QPoint toServerPixels(QPoint point);

/// Qt's rectangle for one in the server's pixels (the screen under its corner decides the scale).
QRect fromServerPixels(const QRect& rect);

/// Where the server has the top-level window now, in Qt's pixels, asked over the caller's connection (so the
/// server's state, not what Qt believes); the empty rectangle when the server cannot be asked.
QRect geometryOnServer(xcb_connection_t* connection, const QWidget& window);

/// Asks the window manager to size the top-level window to `size` of Qt's pixels, as a user dragging its
/// edges would (xdotool windowsize).
bool askWindowSize(const QWidget& window, QSize size);

/// Asks the window manager to move the top-level window to the point in Qt's pixels, as a user dragging it
/// would (xdotool windowmove).
bool askWindowPlace(const QWidget& window, QPoint place);

}  // namespace testsupport

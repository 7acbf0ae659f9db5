#pragma once

#include "ui/toolkit/Rect.h"

#include <QRect>

class QWidget;

namespace quorvalen {

/// Where the widget is on the screen: its top-level window's geometry plus the widget's place in that
/// window. Read from the geometry Qt keeps for the window, which follows the program's own moves at once
/// (mapping to global coordinates follows the window system's reports, which lag behind while a window
/// manager maps or moves a window). UI thread.
QRect screenGeometry(const QWidget& widget);

/// Places the widget over the screen rectangle: a top-level window directly, a child (a window docked in a
/// stack) at the matching place in its parent. UI thread.
void setScreenGeometry(QWidget& widget, const QRect& rect);

/// The work area (the screen less the panels that reserve its edges, with its origin) of the screen at the
/// point, or of the primary screen when no screen is there; empty without screens. UI thread.
Rect workAreaAt(int x, int y);

}  // namespace quorvalen

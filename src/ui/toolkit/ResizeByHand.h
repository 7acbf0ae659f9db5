#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace quorvalen {

/// The geometry a top-level window gets when its edges are dragged by hand (on window systems that will
/// not resize it themselves): `start` is its geometry at the press and `moved` how far the pointer has
/// gone since. The dragged edges move; the size stays within the window's minimum (at least 1) and maximum
/// sizes, the opposite edges staying put. UI thread.
QRect resizedByHand(const QWidget& window, const QRect& start, Qt::Edges edges, const QPoint& moved);

}  // namespace quorvalen

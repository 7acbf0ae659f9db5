/*
 * Works out the geometry of a window dragged by its edges: the size is clamped first and the moved
 * edge then set from it, so a drag past a limit cannot push the opposite edge.
 */
#include "ui/toolkit/ResizeByHand.h"

#include <QWidget>

#include <algorithm>

namespace quorvalen {

QRect resizedByHand(const QWidget& window, const QRect& start, Qt::Edges edges, const QPoint& moved) {
    QRect geometry = start;
    const int minWidth = std::max(window.minimumWidth(), 1);
    const int minHeight = std::max(window.minimumHeight(), 1);
    if (edges & Qt::LeftEdge) {
        const int w = std::clamp(start.width() - moved.x(), minWidth, window.maximumWidth());
        // QRect::right() is the last pixel inside, hence the + 1. A window from x 100, 300 wide,
        // dragged 250 right with minimum 200, gets w = 200 and left = 400 - 200 = 200.
        geometry.setLeft(start.right() + 1 - w);
    } else if (edges & Qt::RightEdge) {
        geometry.setWidth(std::clamp(start.width() + moved.x(), minWidth, window.maximumWidth()));
    }
    if (edges & Qt::TopEdge) {
        const int h = std::clamp(start.height() - moved.y(), minHeight, window.maximumHeight());
        geometry.setTop(start.bottom() + 1 - h);
    } else if (edges & Qt::BottomEdge) {
        geometry.setHeight(std::clamp(start.height() + moved.y(), minHeight, window.maximumHeight()));
    }
    return geometry;
}

}  // namespace quorvalen

#pragma once

#include <QRect>

namespace quorvalen {

/// A rectangle by its edges, right and bottom exclusive: (0, 0, 10, 5) covers 10 x 5 pixels. The drawing
/// code and its callers work with these edges; `toQRect` and `fromQRect` are the one place where they meet
/// Qt's rectangles (whose right() and bottom() are the last pixel inside).
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    /// True when the point lies inside (left and top edges in, right and bottom out).
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    /// The same rectangle moved by (dx, dy).
    Rect moved(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }

    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    static Rect fromQRect(const QRect& rect) {
        return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
    }

    friend bool operator==(const Rect& a, const Rect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};

}  // namespace quorvalen

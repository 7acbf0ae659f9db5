#pragma once

namespace quorvalen {

class Canvas;

/// One row of a `ScrollView`: it lays itself out for the list's width, draws itself and answers hover and
/// hit tests. Contact rows, room-list rows, discovery results and area codes implement it.
///
/// Coordinates given to a row are relative to its top-left corner. A row is laid out (`layout`) before the
/// list asks its height; the list calls `layout` when the row is inserted and on every relayout.
///
/// Thread: UI thread. Ownership: the list that holds a row deletes it (see `ScrollView`).
class DrawableItem {
public:
    /// Row kinds answered by `isKind`.
    enum Kind : int {
        KindContact = 1,
        KindAreaCode = 7,
        KindRoomListItem = 10,
        KindDiscoItem = 12,
    };

    virtual ~DrawableItem() = default;

    /// Paints the row; the canvas's origin is the row's top-left corner and its clip is the row.
    virtual void draw(Canvas& canvas, bool selected) = 0;
    /// Lays the row out for the width; its height may change.
    virtual void layout(int width) = 0;
    virtual int height() const = 0;
    /// True when the row is of that kind (`Kind`).
    virtual bool isKind(int kind) const = 0;
    /// Hover feedback for the pointer at (x, y) with the left button pressed at (downX, downY) (-1, -1 while
    /// it is up); true when the row must be repainted.
    virtual bool onMouseMove(int x, int y, int downX, int downY) = 0;
    /// The command of the button that holds both the point and the press point; 0 when none does.
    virtual int hitTest(int x, int y, int downX, int downY) = 0;
};

}  // namespace quorvalen

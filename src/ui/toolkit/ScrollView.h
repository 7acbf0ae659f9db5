#pragma once

#include "base/Vector.h"

#include <QAbstractScrollArea>

class QPainter;

namespace quorvalen {

class DrawableItem;
class ScrollViewListener;

/// The program's owner-drawn list: a vertical stack of rows of varying height (`DrawableItem`) that scrolls
/// with the vertical scroll bar, the mouse wheel and the keyboard, highlights the row under the pointer and
/// reports clicks on buttons drawn inside rows to its `ScrollViewListener`. The contact list derives from
/// it; the room affiliation lists, the discovery browser and the dial pad's country list use it as it is.
///
/// Content coordinates: y counts from the top of the first row; the scroll position is the content y shown
/// at the top of the viewport, in pixels. The top of row i is the sum of the heights of rows 0 .. i-1,
/// summed when asked (no offsets are kept).
///
/// The owner places and shows the view, adds rows and calls `relayout` after a content change; a change of
/// the view's size runs `relayout` by itself, so rows always fit the width they are shown at. The vertical
/// scroll bar appears when the rows are taller than the viewport. The view takes the keyboard
/// focus on a click or Tab.
///
/// Subclasses change the input handling by overriding the Qt event handlers below (the list's window
/// procedure) and calling this class's handlers for what they keep.
///
/// Thread: UI thread only. Ownership: the view owns the rows in its item vector from `insertItem` until
/// `removeItem` or `clear` deletes or releases them, and deletes those left when it is destroyed (last
/// first); the listener is borrowed and may be null. Errors: indexes outside the list are ignored.
class ScrollView : public QAbstractScrollArea {
public:
    ScrollView(QWidget* parent, ScrollViewListener* listener);
    ~ScrollView() override;
    ScrollView(const ScrollView&) = delete;
    ScrollView& operator=(const ScrollView&) = delete;

    /// Repaints the whole viewport (later, from the event loop).
    virtual void invalidate();
    /// Updates the scroll bar, stores the viewport's width, lays every row out for it and repaints.
    virtual void relayout();

    /// Lays the row out for the stored width and inserts it at index (clamped to 0 .. count); the view owns
    /// it from now on. With `update` the scroll bar is updated and the view repainted. A null row is
    /// ignored.
    virtual void insertItem(int index, DrawableItem* item, bool update);
    /// `insertItem(count(), item, update)`.
    virtual void addItem(DrawableItem* item, bool update);
    /// Removes the row at index, deleting it with `deleteItem` (else the caller owns it again). With
    /// `update` as for `insertItem`. Nothing outside 0 .. count-1. The selection and press are not moved.
    virtual void removeItem(int index, bool update, bool deleteItem);
    /// Removes every row, deleting them (last first) with `deleteItems`; `update` as for `insertItem`.
    virtual void clear(bool update, bool deleteItems);
    /// The row at index, or null outside 0 .. count-1.
    virtual DrawableItem* itemAt(int index) const;
    virtual int count() const;

    /// Scroll bar range and page from the rows' total height and the viewport height. Positions are
    /// content pixels, so the range is 0 .. max(0, total - page); the bar shows when the rows do not fit.
    virtual void updateScrollInfo();

    /// Hover feedback: when the selected row is valid, passes it the point (content coordinates) and the
    /// press point relative to its top (-1, -1 while no button is down); repaints when it asks to.
    virtual void itemMouseMove(int x, int y);
    /// A left-button release at (x, y) (content coordinates): when the selected row is the one pressed, the
    /// listener gets `onItemCommand` with the command of the row's button under both points, 0 for none.
    virtual void itemClick(int x, int y);

    /// Highlights the row (-1 for none): when it differs, stores it, repaints and tells the listener.
    virtual void setSelection(int index);
    virtual int selection() const;

    /// The index of the first row whose bottom lies below content y: 0 for y < 0 or an empty list,
    /// `count()` when y lies below every row.
    virtual int indexAtY(int y) const;
    /// The sum of the heights of the first min(n, count) rows; 0 for n <= 0.
    virtual int heightOfFirst(int n) const;
    /// The viewport width at the last relayout, given to every row.
    virtual int getWidth() const;

    /// While set, pointer moves and the pointer leaving do not change the selection; owners set it while a
    /// popup menu for the selected row is open.
    bool menuOpen() const { return menuOpen_; }
    void setMenuOpen(bool open) { menuOpen_ = open; }

    /// The content y shown at the top of the viewport.
    int scrollPosition() const;

    /// The wheel delta that scrolls one row; a notch (120) scrolls three.
    static constexpr int kWheelDeltaPerRow = 40;

protected:
    /// Paints the rows that meet `area` (viewport coordinates) over the window colour, each through a canvas
    /// whose origin is the row's top-left corner and whose clip is the row.
    virtual void paint(QPainter& painter, const QRect& area);

    /// Moves the view to content y `position` (clamped by the scroll bar); the viewport's pixels move with
    /// it and only what is uncovered is repainted.
    void scrollTo(int position);
    /// The rows' vector; a subclass may put its own in place (the view then draws, hit-tests and, when
    /// destroyed, deletes the rows of that vector). Returns the vector it replaced.
    Vector<DrawableItem*>* replaceItemVector(Vector<DrawableItem*>* items);

    // The list's window procedure: Qt delivers the viewport's events here (positions in viewport
    // coordinates).
    bool viewportEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    /// The second press of a double click is a press like the first, so each click reports its command.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    virtual void mouseLeft();
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// A new size of the view: once Qt has placed the viewport and the bar, the rows are laid out again
    /// (`relayout`, which subclasses may extend).
    bool event(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    /// A scroll-bar action (`QAbstractSlider::SliderAction`): sets the slider to the position the action
    /// aims at before the bar takes it.
    virtual void scrollBarAction(int action);
    /// Scrolls by wheel steps of `delta` (positive up) with the pointer at viewport y `pointerY`.
    void wheelScroll(int delta, int pointerY);

    bool menuOpen_ = false;
    ScrollViewListener* listener_;
    int width_ = 0;
    int selection_ = -1;
    int pressed_ = -1;
    Vector<DrawableItem*>* items_;
    int moveX_ = -1;
    int moveY_ = -1;
    int downX_ = -1;
    int downY_ = -1;
    bool tracking_ = false;

private:
    /// The row under content y, -1 when none.
    int rowAtContentY(int y) const;
    /// Puts the pointer shape for a viewport point: the hand over a row left of the stored width.
    void updateCursor(int x, int y);

    Vector<DrawableItem*> ownItems_;
    /// Wheel units not yet turned into rows; small deltas add up until they make a row.
    int wheelRemainder_ = 0;
};

}  // namespace quorvalen

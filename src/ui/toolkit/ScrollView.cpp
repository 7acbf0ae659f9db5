/*
 * Draws a vertical list of rows of varying height and turns pointer, key, wheel and scroll-bar
 * input into a highlighted row, row commands and a scroll position. Pointer handlers add the
 * scroll position to a viewport y, find the row with indexAtY and go on to setSelection,
 * itemMouseMove or itemClick, which reach the row and the listener. Both indexAtY and
 * heightOfFirst walk the current row heights, so a lookup costs time in proportion to the rows
 * passed. After rows change, updateScrollInfo must run before scrolling, since the bar's range
 * limits what scrollTo can reach.
 */
#include "ScrollView.h"

#include "platform/SystemColors.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/DrawableItem.h"
#include "ui/toolkit/ScrollViewListener.h"

#include <QAbstractSlider>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace quorvalen {

// Only the address of ownItems_ is taken in the initializer list, which is allowed although that
// member is constructed after items_.
ScrollView::ScrollView(QWidget* parent, ScrollViewListener* listener)
    : QAbstractScrollArea(parent), listener_(listener), items_(&ownItems_) {
    setObjectName(QStringLiteral("scrollView"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, Qt sends moves only while a button is held, and the highlight would not
    // follow the pointer.
    viewport()->setMouseTracking(true);
    // Every pixel is painted, so Qt need not clear the viewport first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    QScrollBar* bar = verticalScrollBar();
    bar->installEventFilter(this);
    // The call is virtual and made when the signal fires, so a subclass's scrollBarAction is the
    // one that runs.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this](int action) { scrollBarAction(action); });
}

// Deletes the rows of whichever vector items_ points to at this moment; rows in a vector replaced
// earlier are not touched.
ScrollView::~ScrollView() {
    for (int i = items_->count() - 1; i >= 0; --i) {
        delete (*items_)[static_cast<std::size_t>(i)];
    }
    items_->clear();
}

void ScrollView::invalidate() {
    viewport()->update();
}

void ScrollView::relayout() {
    updateScrollInfo();
    width_ = viewport()->width();
    for (DrawableItem* item : *items_) {
        item->layout(width_);
    }
    invalidate();
}

bool ScrollView::event(QEvent* event) {
    const bool handled = QAbstractScrollArea::event(event);
    // A window resized by the user moves every row's buttons, pictures and separators: the rows are laid
    // out for the new width, and the bar and page for the new height, here rather than by each owner. Not
    // on the viewport's own resize: that follows the bar, which `relayout` shows or hides itself, and Qt is
    // still placing the children then.
    if (event->type() == QEvent::Resize) {
        relayout();
    }
    return handled;
}

void ScrollView::insertItem(int index, DrawableItem* item, bool update) {
    if (item == nullptr) {
        return;
    }
    // Laid out before it joins the list, so that the height sums below already count it at the
    // stored width. That width is 0 until the first relayout. selection_ and pressed_ are plain
    // indexes and do not shift when a row goes in above them.
    item->layout(width_);
    items_->insertAt(std::clamp(index, 0, items_->count()), item);
    if (update) {
        updateScrollInfo();
        invalidate();
    }
}

void ScrollView::addItem(DrawableItem* item, bool update) {
    insertItem(count(), item, update);
}

void ScrollView::removeItem(int index, bool update, bool deleteItem) {
    if (index < 0 || index >= items_->count()) {
        return;
    }
    if (deleteItem) {
        delete (*items_)[static_cast<std::size_t>(index)];
    }
    items_->removeAt(index);
    if (update) {
        updateScrollInfo();
        invalidate();
    }
}

// The selection and press keep their old indexes. On the emptied list itemAt answers null for
// them, so hover and click handling do nothing until rows are added again.
void ScrollView::clear(bool update, bool deleteItems) {
    if (deleteItems) {
        for (int i = items_->count() - 1; i >= 0; --i) {
            delete (*items_)[static_cast<std::size_t>(i)];
        }
    }
    items_->clear();
    if (update) {
        updateScrollInfo();
        invalidate();
    }
}

DrawableItem* ScrollView::itemAt(int index) const {
    if (index < 0 || index >= items_->count()) {
        return nullptr;
    }
    return (*items_)[static_cast<std::size_t>(index)];
}

int ScrollView::count() const {
    return items_->count();
}

void ScrollView::updateScrollInfo() {
    // The one place where content height meets the bar: a bar counts positions, so a content of `total`
    // pixels shown `page` at a time has its last position at total - page.
    const int total = heightOfFirst(count());
    const int page = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    // 500 pixels of rows in a page of 200 give 0 .. 300; 150 pixels give 0 .. 0 and no bar. When
    // the range shrinks, the bar pulls a value beyond the new end back, which scrolls the view
    // too.
    bar->setRange(0, std::max(0, total - page));
    bar->setPageStep(std::max(1, page));
    // Shown and hidden here rather than by Qt's as-needed policy, which decides later: the viewport's width
    // must be final when `relayout` reads it right after.
    const Qt::ScrollBarPolicy policy = total > page ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy) {
        setVerticalScrollBarPolicy(policy);
    }
}

void ScrollView::itemMouseMove(int x, int y) {
    DrawableItem* item = itemAt(selection_);
    if (item == nullptr) {
        return;
    }
    const int top = heightOfFirst(selection_);
    // downY_ alone tells whether the left button is down; -1 is its mark for no press. The press
    // point is stored in content coordinates, so it is made relative to the row's top just like
    // the current point.
    const bool down = downY_ != -1;
    if (item->onMouseMove(x, y - top, down ? downX_ : -1, down ? downY_ - top : -1)) {
        invalidate();
    }
}

void ScrollView::itemClick(int x, int y) {
    // A press on one row released over another is no click. When both are -1 this test passes, and
    // the null row below ends the call.
    if (selection_ != pressed_) {
        return;
    }
    DrawableItem* item = itemAt(selection_);
    if (item == nullptr) {
        return;
    }
    const int top = heightOfFirst(selection_);
    const int index = selection_;
    const int command = item->hitTest(x, y - top, downX_, downY_ - top);
    if (listener_ != nullptr) {
        listener_->onItemCommand(this, index, command);
    }
}

void ScrollView::setSelection(int index) {
    if (index == selection_) {
        return;
    }
    // Stored before the listener is told, so a listener that asks for selection() gets the new
    // row, and one that sets the same index again returns at the test above.
    selection_ = index;
    invalidate();
    if (listener_ != nullptr) {
        listener_->onSelectionChanged(this, index);
    }
}

int ScrollView::selection() const {
    return selection_;
}

int ScrollView::indexAtY(int y) const {
    const int rows = count();
    if (rows == 0 || y < 0) {
        return 0;
    }
    int bottom = 0;
    for (int i = 0; i < rows; ++i) {
        bottom += (*items_)[static_cast<std::size_t>(i)]->height();
        // A y on the border belongs to the lower row: with rows 20 tall, y = 19 gives 0 and y = 20
        // gives 1. A row of height 0 is never returned, as it adds nothing to bottom.
        if (bottom > y) {
            return i;
        }
    }
    return rows;
}

// Callers pass indexes beyond either end on purpose: a negative n sums nothing, and an n above the
// count gives the total height, so steps such as i - 1 or i + 2 need no checks of their own.
int ScrollView::heightOfFirst(int n) const {
    const int rows = std::min(n, count());
    int sum = 0;
    for (int i = 0; i < rows; ++i) {
        sum += (*items_)[static_cast<std::size_t>(i)]->height();
    }
    return sum;
}

int ScrollView::getWidth() const {
    return width_;
}

int ScrollView::scrollPosition() const {
    return verticalScrollBar()->value();
}

void ScrollView::paint(QPainter& painter, const QRect& area) {
    const int clientWidth = viewport()->width();
    const int clientHeight = viewport()->height();
    Canvas canvas(painter, area);
    canvas.setColor(sysColorRgb(SystemColor::Window));
    canvas.fillRect(area.x(), area.y(), area.width(), area.height());
    const int pos = scrollPosition();
    const int rows = count();
    int top = 0;
    // top is in content pixels and top - pos in viewport pixels. Rows above the area still add
    // their heights to top; the loop ends at the first row that starts below the area, whose
    // bottom() is its last pixel inside. With rows 20 tall and pos = 50, row 2 is drawn from -10,
    // its upper half cut off.
    for (int i = 0; i < rows && top - pos < clientHeight && top - pos < area.bottom() + 1; ++i) {
        DrawableItem* item = (*items_)[static_cast<std::size_t>(i)];
        const int height = item->height();
        if (top + height - pos > area.top()) {
            canvas.setOrigin(0, top - pos);
            canvas.setClip(QRect(0, top - pos, clientWidth, height));
            item->draw(canvas, i == selection_);
            canvas.setOrigin(0, 0);
        }
        top += height;
    }
}

void ScrollView::scrollTo(int position) {
    // The bar clamps the position and, when it moved, calls scrollContentsBy.
    verticalScrollBar()->setValue(position);
}

// Null puts the view's own vector back. Rows are neither moved nor deleted, and nothing is laid
// out or repainted here, so the caller keeps charge of the rows in the returned vector and has to
// call relayout for the new ones.
Vector<DrawableItem*>* ScrollView::replaceItemVector(Vector<DrawableItem*>* items) {
    Vector<DrawableItem*>* previous = items_;
    items_ = items != nullptr ? items : &ownItems_;
    return previous;
}

// Paint and leave events are handled in full here; the base class passes mouse and wheel events on
// to the handlers below.
bool ScrollView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::Paint: {
            QPainter painter(viewport());
            paint(painter, static_cast<QPaintEvent*>(event)->rect());
            return true;
        }
        case QEvent::Leave:
            mouseLeft();
            return true;
        default:
            return QAbstractScrollArea::viewportEvent(event);
    }
}

int ScrollView::rowAtContentY(int y) const {
    const int index = indexAtY(y);
    // indexAtY gives 0 above the list and count() below it, neither of which means a hit. With
    // three rows 20 tall, y = -5 and y = 60 both give -1, while y = 59 gives 2.
    return y < 0 || index >= count() ? -1 : index;
}

void ScrollView::updateCursor(int x, int y) {
    const bool overRow = rowAtContentY(y + scrollPosition()) != -1 && x < width_;
    if (overRow) {
        viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        viewport()->unsetCursor();
    }
}

void ScrollView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    updateCursor(point.x(), point.y());
    // A move that repeats the last point is dropped, so a resting pointer does not take the
    // highlight back from a row chosen with the keys.
    if (menuOpen_ || (point.x() == moveX_ && point.y() == moveY_)) {
        return;
    }
    moveX_ = point.x();
    moveY_ = point.y();
    const int y = point.y() + scrollPosition();
    setSelection(rowAtContentY(y));
    itemMouseMove(point.x(), y);
    tracking_ = true;
}

void ScrollView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    const int y = point.y() + scrollPosition();
    downX_ = point.x();
    // Kept as content y, so the press point stays on its row if the view scrolls before the
    // release.
    downY_ = y;
    pressed_ = rowAtContentY(y);
    // A window shown under a resting pointer gets its first press with no motion before it: the row under
    // the press is selected as a move there would have, so the release can complete the click.
    if (!menuOpen_) {
        setSelection(pressed_);
        tracking_ = true;
    }
    itemMouseMove(point.x(), y);
}

void ScrollView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void ScrollView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const int y = point.y() + scrollPosition();
    if (event->button() == Qt::RightButton) {
        // The right button acts on the highlighted row, without looking up the row under the point
        // again.
        if (selection_ != -1 && listener_ != nullptr) {
            listener_->onItemRightClick(this, selection_);
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The click needs pressed_ and the press point, so they are cleared only after it. The last
    // call then tells the row that no button is down; it looks the row up again, since the
    // listener may have changed the list.
    itemClick(point.x(), y);
    pressed_ = -1;
    downX_ = -1;
    downY_ = -1;
    itemMouseMove(point.x(), y);
}

void ScrollView::mouseLeft() {
    // Only a highlight that followed the pointer is dropped; one set by the keys since the last
    // leave stays.
    if (tracking_) {
        tracking_ = false;
        if (!menuOpen_) {
            setSelection(-1);
        }
    }
    // Forgetting the last point lets the pointer come back at the same place and still count as a
    // move. With a menu open the row is still selected, and the call below gives it a point
    // outside itself.
    moveX_ = -1;
    moveY_ = -1;
    itemMouseMove(-1, -1);
}

void ScrollView::keyPressEvent(QKeyEvent* event) {
    const int rows = count();
    if (rows == 0) {
        return;
    }
    const int s = selection_;
    const int page = viewport()->height();
    int n = s;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (s >= 0 && s < rows && listener_ != nullptr) {
                listener_->onItemCommand(this, s, 0);
            }
            break;
        case Qt::Key_PageUp:
            // Goes up until the selected row would be the last of a page. With rows 20 tall, a
            // page of 100 and row 10 selected, y = 220 - 100 = 120 gives row 6, and rows 6 to 10
            // fill the page.
            n = indexAtY(heightOfFirst(s + 1) - page);
            break;
        case Qt::Key_PageDown:
            n = indexAtY(heightOfFirst(s - 1) + page);
            break;
        case Qt::Key_End:
            n = rows;
            break;
        case Qt::Key_Home:
            n = 0;
            break;
        case Qt::Key_Up:
            n = s - 1;
            break;
        case Qt::Key_Down:
            n = s + 1;
            break;
        default:
            break;
    }
    // The listener may have emptied the list while handling Enter.
    const int left = count();
    if (left == 0) {
        return;
    }
    // With nothing selected, whatever key was pressed starts at row 0. The clamp uses the count
    // read after Enter, as the listener may have removed rows.
    n = s == -1 ? 0 : std::clamp(n, 0, left - 1);
    const int top = heightOfFirst(n);
    const int bottom = top + itemAt(n)->height();
    int pos = scrollPosition();
    if (top < pos) {
        pos = top;
    }
    // Scrolls just far enough to show the row: bottom = 270 with pos = 0 and page = 100 gives 170.
    // Tested last, so a row taller than the page ends with its bottom in view.
    if (bottom > pos + page) {
        pos = bottom - page;
    }
    scrollTo(pos);
    setSelection(n);
}

void ScrollView::wheelEvent(QWheelEvent* event) {
    wheelScroll(event->angleDelta().y(), static_cast<int>(event->position().y()));
}

bool ScrollView::eventFilter(QObject* watched, QEvent* event) {
    // The wheel over the scroll bar scrolls as it does over the rows.
    if (watched == verticalScrollBar() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // The event's own position is relative to the bar, while wheelScroll needs the pointer's y
        // in the viewport to choose the row to highlight.
        const QPoint inViewport = viewport()->mapFromGlobal(wheel->globalPosition().toPoint());
        wheelScroll(wheel->angleDelta().y(), inViewport.y());
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void ScrollView::wheelScroll(int delta, int pointerY) {
    if (delta == 0) {
        return;
    }
    // Touchpads and fine wheels send deltas far below a notch; they add up until they make a row. A turn
    // the other way drops what was left of the old direction.
    if ((wheelRemainder_ > 0) != (delta > 0)) {
        wheelRemainder_ = 0;
    }
    wheelRemainder_ += delta;
    const int n = std::abs(wheelRemainder_) / kWheelDeltaPerRow;
    if (n == 0) {
        return;
    }
    // The remainder keeps its sign. Deltas of 15 add up to 45 at the third, which scrolls one row
    // and leaves 5; a notch of 120 gives n = 3 and leaves 0.
    wheelRemainder_ %= kWheelDeltaPerRow;
    const int page = viewport()->height();
    int pos = scrollPosition();
    if (delta < 0) {
        const int i = indexAtY(pos + page);
        // A row cut by the bottom edge counts as the first step. With rows 30 tall, page = 100 and
        // pos = 0, row 3 is cut, and n = 1 gives 120 - 100 = 20, which shows it whole.
        if (heightOfFirst(i) < pos + page) {
            pos = heightOfFirst(i + n) - page;
        } else {
            pos += heightOfFirst(i + n + 1) - heightOfFirst(i + 1);
        }
    } else {
        const int i = indexAtY(pos);
        // Upwards the row cut by the top edge comes first: with rows 30 tall, pos = 70 goes to 60
        // for n = 1, and an uncut pos = 60 goes to 30.
        if (heightOfFirst(i) < pos) {
            pos = heightOfFirst(i - n + 1);
        } else {
            pos += heightOfFirst(i - n) - heightOfFirst(i);
        }
    }
    scrollTo(pos);
    // The pointer has not moved but another row may lie under it now. The position is read again
    // because the bar may have clamped it.
    setSelection(rowAtContentY(pointerY + scrollPosition()));
}

void ScrollView::scrollContentsBy(int dx, int dy) {
    viewport()->scroll(dx, dy);
}

void ScrollView::scrollBarAction(int action) {
    QScrollBar* bar = verticalScrollBar();
    const int page = viewport()->height();
    // While the signal runs, the bar's value is still the one from before the action; only its
    // slider position has moved.
    const int pos = scrollPosition();
    int target = pos;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: {
            const int i = indexAtY(pos);
            const int top = heightOfFirst(i);
            // A cut top row is first shown whole; otherwise the step is the height of the row
            // above, which is 0 at the top of the list.
            target = top < pos ? top : pos - (heightOfFirst(i) - heightOfFirst(i - 1));
            break;
        }
        case QAbstractSlider::SliderSingleStepAdd: {
            // Brings the row at the bottom edge fully into view. With rows 30 tall and page = 90,
            // pos = 0 goes to 120 - 90 = 30. At the end of the list both sums equal the total and
            // the target stays at pos.
            const int i = indexAtY(pos + page);
            const int bottom = heightOfFirst(i + 1);
            target = bottom > pos + page ? bottom - page : pos + (heightOfFirst(i + 2) - bottom);
            break;
        }
        case QAbstractSlider::SliderPageStepSub: {
            // The first row shown whole becomes the last of the new page. With rows 30 tall, page
            // = 100 and pos = 200, row 6 is cut, so row 7 is taken and the target is 240 - 100 =
            // 140.
            int i = indexAtY(pos);
            if (heightOfFirst(i) < pos) {
                ++i;
            }
            target = heightOfFirst(i + 1) - page;
            break;
        }
        case QAbstractSlider::SliderPageStepAdd: {
            int i = indexAtY(pos + page);
            // When the bottom edge cuts a row, the one before it goes to the top: with rows 30
            // tall, page = 100 and pos = 0, row 3 is cut and row 2 gives the target 60.
            if (heightOfFirst(i) < pos + page) {
                --i;
            }
            target = heightOfFirst(i);
            break;
        }
        default:
            // Dragging the thumb and the jumps to either end keep the position the bar chose.
            return;
    }
    // Qt takes the slider position as the new value once this handler returns, so the step set
    // here replaces the bar's own.
    bar->setSliderPosition(std::clamp(target, bar->minimum(), bar->maximum()));
}

}  // namespace quorvalen

/*
 * Lays the smileys out as a grid of button cells in a translucent popup and turns a press and
 * release in one cell into a choice. Geometry flows one way: measure, setOrientation and
 * resizeEvent end in buildCells, which replaces the cells and the hint line's rectangle. Pointer
 * events update press_ and then call updateHover, which derives the cell states and the hint from
 * the pointer and press_ together. The leave timer runs from the first move until the pointer is
 * found outside or the picker hides.
 */
#include "ui/views/SmilesView.h"

#include "data/ImageTable.h"
#include "data/SmileyTable.h"
#include "platform/Image.h"
#include "platform/QtText.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/NineSlice.h"
#include "ui/views/SmilesViewListener.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quorvalen {

namespace {

constexpr unsigned kHighlightImage = 5160;
constexpr unsigned kBalloonDownImage = 5161;
constexpr unsigned kBalloonUpImage = 5162;
constexpr int kBalloonEdgeLength = 400;
constexpr int kCellPadding = 4;

/// A copy of a table picture, or null when the table has none.
std::unique_ptr<Image> copyOf(const Image* picture) {
    return picture == nullptr ? nullptr : std::make_unique<Image>(picture->bitmap());
}

// Rounds up for a non-negative a and a positive b: 10 smileys in 4 columns give 13 / 4 = 3 rows.
int ceilDiv(int a, int b) {
    return (a + b - 1) / b;
}

}  // namespace

SmilesView::SmilesView(QWidget* owner, SmilesViewListener* listener, CommonTimerRegistry& timers)
    : SmilesView(owner, listener, timers, SmileyTable::instance(), ImageTable::instance()) {}

SmilesView::SmilesView(QWidget* owner, SmilesViewListener* listener, CommonTimerRegistry& timers,
                       SmileyTable& smileys, ImageTable& images)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      listener_(listener),
      smileys_(smileys),
      images_(images),
      font_(FontRef::get(9)),
      hintFont_(FontRef::get(9, FontBold, String(u"Arial"))),
      leaveTimer_(timers) {
    setObjectName(QStringLiteral("SmilesView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    // Loads the balloon and sets the margins, so it must run before the picker is measured or
    // painted.
    setOrientation(true);
}

SmilesView::~SmilesView() = default;

int SmilesView::cellSize() {
    return smileys_.cellSize() + 2 * kCellPadding;
}

// The 5 pixels over the text height leave room between the grid and the text for the dividing
// line.
int SmilesView::hintHeight() const {
    return font_.height() + 5;
}

// Ten smileys make ceil(3.16) = 4 columns and 3 rows. Both orientations have the same margin sums,
// so the size does not depend on which is set. The cells are left at the origin here; layoutGrid
// puts them in their place when the picker is resized or turned.
QSize SmilesView::measure() {
    const int count = smileys_.count();
    const int cell = cellSize();
    // An empty set has no column to divide by: the picker is its margins and hint line.
    const int columns = count > 0 ? static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count)))) : 0;
    const int rows = columns > 0 ? ceilDiv(count, columns) : 0;
    const int width = margins_.left() + columns * cell + margins_.right();
    const int height = margins_.top() + rows * cell + margins_.bottom() + hintHeight();
    buildCells(columns, 0, 0, width, height);
    return {width, height};
}

void SmilesView::setOrientation(bool below) {
    pointsUp_ = below;
    background_ = copyOf(images_.getImage(below ? kBalloonUpImage : kBalloonDownImage));
    if (background_) {
        background_->makeNineSlice(background_->width() / 2, background_->height() / 2, kBalloonEdgeLength);
    }
    margins_ = below ? QMargins(5, 15, 5, 5) : QMargins(5, 5, 5, 15);
    layoutGrid();
}

void SmilesView::layoutGrid() {
    const int count = smileys_.count();
    const int cell = cellSize();
    const int w = width();
    const int h = height();
    // Too narrow a window still gets one column rather than a division by zero.
    const int columns = std::max(1, (w - margins_.left() - margins_.right()) / cell);
    const int rows = ceilDiv(count, columns);
    // The grid is centred in what the margins and the hint line leave; at the size measure
    // returned there is no slack, and y0 is the top margin.
    const int x0 = (w - columns * cell) / 2;
    const int y0 = margins_.top() + (h - rows * cell - margins_.top() - margins_.bottom() - hintHeight()) / 2;
    buildCells(columns, x0, y0, w, h);
}

void SmilesView::buildCells(int columns, int x0, int y0, int width, int height) {
    const int count = smileys_.count();
    const int cell = cellSize();
    // The cells hold plain pointers to this picture, so both are replaced together; a new
    // highlight without new cells would leave those pointers dangling.
    highlight_ = copyOf(images_.getImage(kHighlightImage));
    if (highlight_) {
        highlight_->makeNineSlice(cell / 2, cell / 2, cell);
    }
    cells_.clear();
    for (int i = 0; i < count && columns > 0; ++i) {
        Button button(kFirstCell + i, String(), smileys_.image(i));
        button.backgrounds = {nullptr, highlight_.get(), highlight_.get()};
        button.padding = {kCellPadding, kCellPadding, kCellPadding, kCellPadding};
        // Row by row: with 4 columns, smiley 6 lands in column 2 of row 1, both counted from 0.
        const int c = i % columns;
        const int r = i / columns;
        button.rect = {x0 + c * cell, y0 + r * cell, x0 + (c + 1) * cell, y0 + (r + 1) * cell};
        cells_.push_back(button);
    }
    // QRect takes its second corner as inclusive, hence the - 1; the rectangle is exactly one text
    // line high.
    hintRect_ = QRect(QPoint(margins_.left(), height - margins_.bottom() - font_.height()),
                      QPoint(width - margins_.right() - 1, height - margins_.bottom() - 1));
    update();
}

void SmilesView::updateHover(const QPoint& point) {
    hint_ = String();
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        Button& cell = cells_[i];
        if (cell.kind != Button::Normal || !cell.enabled) {
            continue;
        }
        int state = Button::StateNormal;
        if (cell.rect.contains(point.x(), point.y())) {
            hint_ = smileys_.getSmileyCode(static_cast<int>(i));
            // Pressed needs the press and the pointer in one cell; a press dragged into another
            // cell shows that one as hovered only. A press_ of (-1, -1) stands for no press.
            state = cell.rect.contains(press_.x(), press_.y()) ? Button::StatePressed : Button::StateHover;
        }
        cell.state = state;
    }
    // The hint may change with no cell changing (a smiley without a picture), so always redraw.
    update();
}

void SmilesView::pointerLeft() {
    // Cleared so that the next move starts the timer again.
    tracking_ = false;
    press_ = QPoint(-1, -1);
    updateHover(QPoint(-1, -1));
}

void SmilesView::onTimer(int number) {
    if (number != kLeaveTimer) {
        return;
    }
    // Both are in screen coordinates, since a popup is a top-level window.
    if (!frameGeometry().contains(QCursor::pos())) {
        leaveTimer_.stop();
        pointerLeft();
    }
}

void SmilesView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Source mode replaces the pixels; filling with transparent in the normal mode would leave the
    // old ones standing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    drawNineSlice(painter, background_.get(), 0, 0, width(), height());
    {
        Canvas canvas(painter, rect());
        for (const Button& cell : cells_) {
            cell.paint(canvas);
        }
        painter.setPen(QColor(0xFF, 0xFF, 0xFF));
        painter.drawLine(hintRect_.left(), hintRect_.top() - 1, hintRect_.right() + 1, hintRect_.top() - 1);
        painter.setFont(hintFont_.font());
        painter.drawText(hintRect_, Qt::AlignHCenter | Qt::AlignTop, toQString(hint_));
    }
}

void SmilesView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutGrid();
}

void SmilesView::mouseMoveEvent(QMouseEvent* event) {
    updateHover(event->position().toPoint());
    if (!tracking_) {
        tracking_ = true;
        leaveTimer_.start(this, kLeaveTimer, kLeaveInterval, kLeaveInterval);
    }
}

void SmilesView::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (!rect().contains(point)) {
        QWidget::mousePressEvent(event);  // a press outside the popup closes it
        return;
    }
    press_ = point;
    updateHover(point);
}

void SmilesView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    for (const Button& cell : cells_) {
        if (cell.state == Button::StatePressed && cell.rect.contains(point.x(), point.y())) {
            const int index = cell.commandId - kFirstCell;
            press_ = QPoint(-1, -1);
            updateHover(point);
            // Called while the picker is still shown. The picker is used again afterwards, so the
            // listener must not delete it during this call.
            if (listener_ != nullptr) {
                listener_->onSmileSelected(this, index, smileys_.getSmileyCode(index));
            }
            hide();
            press_ = QPoint(-1, -1);
            updateHover(point);
            return;
        }
    }
    press_ = QPoint(-1, -1);
    updateHover(point);
}

void SmilesView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    leaveTimer_.stop();
    pointerLeft();
}

void SmilesView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    leaveTimer_.stop();
    // The next showing starts its timer with the first move.
    tracking_ = false;
}

}  // namespace quorvalen

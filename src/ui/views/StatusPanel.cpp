/*
 * Shows an icon, name, status text, menu arrow and picture from one StatusPanelState, and edits
 * the status text in place. setState, a resize and the start or end of an edit run layout, which
 * computes the rectangles that painting and hit tests then share. Mouse movement goes through
 * updateHover, while the edit's keys and focus loss come through eventFilter into finishEdit. The
 * panel does not change the status text itself: an edited text goes to the listener and shows once
 * setState brings it back.
 */
#include "ui/views/StatusPanel.h"

#include "data/ImageTable.h"
#include "platform/Image.h"
#include "platform/QtText.h"
#include "platform/SystemColors.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/EditKeyFilter.h"
#include "ui/toolkit/PopupMenu.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace quorvalen {

namespace {

constexpr unsigned kArrowImage = 5012;
constexpr unsigned kArrowHotImage = 5013;
constexpr uint32_t kFrameColour = 0xC0C0C0;
constexpr uint32_t kSeparatorColour = 0x969696;

const Image* imageOf(int id) { return id > 0 ? getImage(static_cast<unsigned>(id)) : nullptr; }

}  // namespace

StatusPanel::StatusPanel(QWidget* parent)
    : QWidget(parent), nameFont_(FontRef::get(9)), statusFont_(FontRef::get(9)) {
    setObjectName(QStringLiteral("statusPanel"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setGeometry(0, 0, 0, 0);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("statusEdit"));
    edit_->setFrame(false);
    edit_->setFont(statusFont_.font());
    edit_->setTextMargins(0, 0, 0, 0);
    edit_->setContentsMargins(0, 0, 0, 0);
    edit_->hide();
    edit_->installEventFilter(this);
    EditKeyFilter::install(edit_);
    // Kept as a replaceable function; mouseReleaseEvent expects an index into the item list, or a
    // negative number for no choice.
    menuRunner_ = [](const Vector<MenuItem>& items, const QPoint& at) {
        return showPopupMenu(items, at.x(), at.y(), true, true, MenuAlignLeft | MenuAlignTop);
    };
    hide();
}

StatusPanel::~StatusPanel() {
    // The edit outlives this part of the object (Qt deletes children later): its focus loss then must not
    // reach a panel that is going.
    edit_->removeEventFilter(this);
}

void StatusPanel::setState(const StatusPanelState& state) {
    // An edit in progress keeps its typed text; finishEdit later compares it with the newest
    // status text.
    state_ = state;
    layout();
}

bool StatusPanel::editing() const { return !edit_->isHidden(); }

void StatusPanel::editStatusMessage() {
    edit_->setText(toQString(state_.statusText));
    edit_->selectAll();
    // Shown before it is focused, as a hidden widget cannot take the focus. updateHoverAtCursor
    // and layout come after it because they depend on editing() being true.
    edit_->show();
    edit_->setFocus(Qt::OtherFocusReason);
    updateHoverAtCursor();
    layout();
}

Vector<MenuItem> StatusPanel::menuItems() const {
    Vector<MenuItem> items;
    for (const StatusMenuEntry& entry : state_.menu) {
        if (entry.separator) {
            // Separators take a place in the list too, so an index into the result is also an
            // index into state_.menu.
            items.push_back(MenuItem::makeSeparator());
            continue;
        }
        MenuItem item(entry.value, imageOf(entry.icon), entry.text);
        item.data = entry.data;
        item.checked = entry.checked;
        items.push_back(item);
    }
    return items;
}

void StatusPanel::layout() {
    const int w = width();
    const int h = height();
    const int tmN = nameFont_.height();
    const int tmS = statusFont_.height();
    const Image* icon = imageOf(state_.icon);
    const Image* picture = state_.picture;
    const Image* arrow = getImage(arrowHot_ ? kArrowHotImage : kArrowImage);
    iconRect_ = rightRect_ = nameRect_ = statusRect_ = statusFrameRect_ = arrowRect_ = separatorRect_ = Rect{};

    const int block = std::max({40, tmN + tmS + 3, icon != nullptr ? icon->height() : 0});
    int x = 5;
    if (icon != nullptr) {
        // An icon lower than the name line is centred on it: 10 pixels beside a 16-pixel line
        // start at y 8.
        const int y = icon->height() < tmN ? 5 + (tmN - icon->height()) / 2 : 5;
        iconRect_ = Rect{5, y, 5 + icon->width(), y + icon->height()};
        x = icon->width() + 10;
    }
    // Width of the text column. At w 200, a 16-pixel icon gives x 26; without a picture c is 169,
    // and a 9-pixel arrow takes 14 of that, leaving 155. At the column's end the arrow then starts
    // at 186 and stops 5 pixels before the edge. A picture reserves 47 pixels instead of 5.
    int c = picture != nullptr ? w - x - 47 : w - x - 5;
    if (arrow != nullptr) {
        c -= arrow->width() + 5;
    }
    nameRect_ = Rect{x, 5, x + c, 5 + tmN};
    statusRect_ = Rect{x, tmN + 8, x + c, tmN + 8 + tmS};
    // Placed while hidden too, so that it appears right over the painted text.
    edit_->setGeometry(statusRect_.toQRect());
    // The frame spans the whole column while editing; otherwise it hugs the text, cut at the
    // column's end. With x 26 and a text 40 wide it runs from 23 to 69, and the arrow of an
    // editable panel starts at 72.
    const int right = editing() ? x + c + 3 : x + 3 + std::min(statusFont_.width(state_.statusText), c);
    statusFrameRect_ = Rect{x - 3, tmN + 6, right, statusRect_.bottom + 2};
    if (arrow != nullptr) {
        // After the user's own message the arrow follows it; the connection's progress texts change every
        // second while the reconnect countdown runs, so there it keeps the end of the column and holds still.
        const int ax = state_.editable ? x + (statusFrameRect_.right - statusFrameRect_.left) : x + c + 5;
        arrowRect_ = Rect{ax, tmN + 8, ax + arrow->width(), tmN + 8 + arrow->height()};
    }
    if (picture != nullptr) {
        const int left = w - 22;
        // Centred in a block of at least 40 pixels that starts at y 5 and holds both text lines.
        const int top = (block - picture->height()) / 2 + 5;
        rightRect_ = Rect{left, top, left + picture->width(), top + picture->height()};
    }
    separatorRect_ = Rect{0, h - 1, w, h};
    update();
}

void StatusPanel::paintEvent(QPaintEvent*) {
    // WA_OpaquePaintEvent leaves the erasing to this method, so the fill below must cover the
    // whole panel.
    QImage buffer(size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&buffer);
        Canvas canvas(painter, rect());
        canvas.setColor(sysColorRgb(SystemColor::Window));
        canvas.fillRect(0, 0, width(), height());
        if (const Image* icon = imageOf(state_.icon)) {
            canvas.drawImage(icon, iconRect_.left, iconRect_.top, Canvas::AnchorLeft | Canvas::AnchorTop);
        }
        canvas.setFont(nameFont_);
        canvas.setColor(sysColorRgb(SystemColor::WindowText));
        canvas.drawTextInRect(nameRect_, state_.name);
        canvas.setFont(statusFont_);
        canvas.setColor(sysColorRgb(SystemColor::GrayText));
        canvas.drawTextInRect(statusRect_, state_.statusText);
        if (state_.editable && hover_) {
            const Rect& f = statusFrameRect_;
            painter.setPen(QColor(QRgb(kFrameColour)));
            painter.setBrush(Qt::NoBrush);
            // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence
            // the - 1.
            painter.drawRect(f.left, f.top, f.right - f.left - 1, f.bottom - f.top - 1);
        }
        if (state_.menuEnabled) {
            canvas.drawImage(getImage(arrowHot_ ? kArrowHotImage : kArrowImage), arrowRect_.left, arrowRect_.top,
                             Canvas::AnchorLeft | Canvas::AnchorTop);
        }
        if (state_.picture != nullptr) {
            canvas.drawImage(state_.picture, rightRect_.left, rightRect_.top, Canvas::AnchorCentre | Canvas::AnchorTop);
        }
        if (state_.separator) {
            canvas.setColor(kSeparatorColour);
            canvas.fillRect(separatorRect_.left, separatorRect_.top, separatorRect_.right - separatorRect_.left, 1);
        }
    }
    QPainter(this).drawImage(0, 0, buffer);
}

void StatusPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layout();
}

void StatusPanel::updateHover(int x, int y) {
    const bool hot = arrowRect_.contains(x, y);
    const bool hover = statusFrameRect_.contains(x, y) || editing();
    if (hot != arrowHot_ || hover != hover_) {
        arrowHot_ = hot;
        hover_ = hover;
        update();
    }
    // Worked out at each call, because menuEnabled can change while hot and hover stay as they
    // are.
    const bool hand = state_.menuEnabled && (arrowRect_.contains(x, y) || statusFrameRect_.contains(x, y));
    if (hand) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

// For changes under a resting pointer, such as the edit showing or hiding, which bring no mouse
// move.
void StatusPanel::updateHoverAtCursor() {
    const QPoint at = mapFromGlobal(QCursor::pos());
    if (rect().contains(at)) {
        updateHover(at.x(), at.y());
    } else {
        updateHover(-1, -1);
    }
}

void StatusPanel::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    updateHover(at.x(), at.y());
}

void StatusPanel::leaveEvent(QEvent*) { updateHover(-1, -1); }

void StatusPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint at = event->position().toPoint();
    pressX_ = at.x();
    pressY_ = at.y();
    if (state_.editable && statusFrameRect_.contains(at.x(), at.y())) {
        editStatusMessage();
    }
}

void StatusPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint at = event->position().toPoint();
    // A click needs both its ends on the arrow; this is read before the press is forgotten.
    const bool onArrow = arrowRect_.contains(at.x(), at.y()) && arrowRect_.contains(pressX_, pressY_);
    pressX_ = -1;
    pressY_ = -1;
    // The arrow is drawn only while the menu is offered; its place is kept either way.
    if (!onArrow || !state_.menuEnabled) {
        return;
    }
    // The entries are copied: the menu's nested loop may run `setState` before it returns.
    const Vector<MenuItem> items = menuItems();
    const QPoint menuAt = mapToGlobal(QPoint(statusFrameRect_.left, statusFrameRect_.bottom));
    // The result is a position in items, not a command: the entry there supplies the value and
    // data. An empty runner counts as no choice.
    const int chosen = menuRunner_ ? menuRunner_(items, menuAt) : -1;
    if (chosen >= 0 && chosen < static_cast<int>(items.size()) && listener_ != nullptr) {
        listener_->onStatusCommand(items[chosen].value, items[chosen].data);
    }
}

bool StatusPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                finishEdit();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                // With the old text back, finishEdit finds no difference and the listener is not
                // called.
                edit_->setText(toQString(state_.statusText));
                finishEdit();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && editing()) {
            finishEdit();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StatusPanel::finishEdit() {
    if (finishing_ || !editing()) {
        return;
    }
    finishing_ = true;
    const String text = fromQString(edit_->text());
    // Hidden first: hiding the focused edit takes its focus, which must not end the edit a second time.
    edit_->hide();
    // The focus goes to the window rather than to whichever widget follows in the tab order.
    if (QWidget* top = window(); top != nullptr && top != this) {
        top->setFocus(Qt::OtherFocusReason);
    }
    finishing_ = false;
    if (listener_ != nullptr && text != state_.statusText) {
        listener_->onStatusMessageEdited(text);
    }
    // The edit is hidden now, so the frame shrinks back to the text and the hover follows the
    // pointer again. Both steps touch the panel, which must therefore survive the listener's call.
    layout();
    updateHoverAtCursor();
}

}  // namespace quorvalen

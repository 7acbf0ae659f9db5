/*
 * Keeps a row of buttons placed, painted and in step with the mouse. A resize or a new set of
 * buttons runs `layout`, which writes the rects that painting and hit tests read. The mouse
 * handlers share the press point, (-1, -1) when there is none, and `updateHover` derives the state
 * of each normal button from that point and the pointer. A release has to look for its pressed
 * button before the press point is cleared, because the next `updateHover` takes the pressed state
 * away.
 */
#include "ButtonsPanel.h"

#include "platform/SystemColors.h"
#include "ui/toolkit/ButtonsPanelListener.h"
#include "ui/toolkit/Canvas.h"

#include <QColor>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <map>

namespace quorvalen {

ButtonsPanel::ButtonsPanel(QWidget* parent, ButtonsPanelListener* listener)
    : QWidget(parent), listener_(listener) {
    setObjectName(QStringLiteral("ButtonsPanel"));
    // Qt no longer erases the background with this set, so `paint` has to fill the whole panel
    // before it draws the buttons.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends move events only while a mouse button is held, and hover would
    // not follow a free pointer.
    setMouseTracking(true);
    setGeometry(0, 0, 0, 0);
    // Made hidden, as a child that its owner shows when it has placed it.
    hide();
}

ButtonsPanel::~ButtonsPanel() {
    clearButtons();
}

void ButtonsPanel::clearButtons() {
    buttons_.clear();
}

void ButtonsPanel::setButtons(const Vector<Button>& buttons) {
    // The states have to be collected before `clearButtons` frees the old buttons. When several
    // share a command id, the last one's state is kept.
    std::map<int, int> states;
    for (const auto& button : buttons_) {
        if (button->commandId != 0) {
            states[button->commandId] = button->state;
        }
    }
    clearButtons();
    for (const Button& given : buttons) {
        auto copy = std::make_unique<Button>(given);
        const auto remembered = states.find(copy->commandId);
        // A disabled copy stays normal: a disabled button never holds hover or press, so it is never
        // reported even when the button under a held mouse becomes disabled.
        if (copy->commandId != 0 && remembered != states.end() && copy->kind == Button::Normal &&
            copy->enabled) {
            copy->state = remembered->second;
        }
        buttons_.push_back(std::move(copy));
    }
    layout();
}

Vector<Button*> ButtonsPanel::getButtons() const {
    Vector<Button*> list;
    list.reserve(buttons_.size());
    for (const auto& button : buttons_) {
        list.push_back(button.get());
    }
    return list;
}

// Works in three steps: measure every button and add up the widths, settle which optional ones
// stay and what is left for springs, then place the rest from left to right. The measured size is
// parked in `rect` in between.
void ButtonsPanel::layout() {
    const int w = width();
    const int h = height();
    int total = 0;
    int required = 0;
    int springs = 0;
    for (const auto& button : buttons_) {
        const QSize size = button->measure();
        button->rect = Rect{0, 0, size.width(), size.height()};
        total += size.width();
        if (!button->optional) {
            required += size.width();
        }
        if (button->kind == Button::Spring) {
            ++springs;
        }
    }

    const int available = w - margins.left - margins.right;
    int free = 0;
    if (total < available) {
        free = available - total;
    } else {
        // Optional buttons keep their order: from the first that does not fit on, none is shown, even
        // when a later, narrower one would still fit.
        free = available - required;
        bool dropping = false;
        for (const auto& button : buttons_) {
            if (!button->optional) {
                continue;
            }
            if (dropping || button->rect.width() > free) {
                dropping = true;
                button->rect = Rect{};
            } else {
                free -= button->rect.width();
            }
        }
    }
    // The division rounds down: 100 free pixels and 3 springs give 33 each, and the last pixel
    // stays empty at the right end.
    const int springWidth = springs > 0 && free > 0 ? free / springs : 0;

    int x = margins.left;
    for (const auto& button : buttons_) {
        const int buttonWidth = button->kind == Button::Spring ? springWidth : button->rect.width();
        // Dropped buttons and springs without a share take no room and keep a rect of width 0.
        if (buttonWidth <= 0) {
            continue;
        }
        const int buttonHeight = button->rect.height();
        // Centres between the margins: a 22 pixel button in a 30 pixel panel without vertical
        // margins starts at 4. One that is too high gets a negative offset and is cut at both
        // ends.
        const int y = margins.top + (h - margins.bottom - margins.top - buttonHeight) / 2;
        button->rect = Rect{x, y, x + buttonWidth, y + buttonHeight};
        x += buttonWidth;
    }
    invalidate();
}

void ButtonsPanel::invalidate() {
    update();
}

void ButtonsPanel::paint(QPainter& painter) {
    Canvas canvas(painter, rect());
    canvas.setColor(useSystemColour_ ? sysColorRgb(SystemColor::Window) : background_);
    canvas.fillRect(0, 0, width(), height());
    for (const auto& button : buttons_) {
        button->paint(canvas);
    }
}

void ButtonsPanel::setBackgroundColor(uint32_t rgb) {
    // Only the low 24 bits count: 0xFF102030 is stored as 0x102030.
    background_ = rgb & 0xFFFFFF;
    useSystemColour_ = false;
    invalidate();
}

uint32_t ButtonsPanel::backgroundColor() const {
    return useSystemColour_ ? sysColorRgb(SystemColor::Window) : background_;
}

// Press on one button and drag to its neighbour: the first turns normal, the neighbour only hovers
// because it doesn't hold the press point. Dragging back makes the first pressed again, so a press
// can be abandoned and resumed until the release.
void ButtonsPanel::updateHover(int x, int y) {
    bool changed = false;
    for (const auto& button : buttons_) {
        if (button->kind != Button::Normal) {
            continue;
        }
        int state = Button::StateNormal;
        if (button->enabled && button->rect.contains(x, y)) {
            state = button->rect.contains(pressX_, pressY_) ? Button::StatePressed : Button::StateHover;
        }
        if (state != button->state) {
            button->state = state;
            changed = true;
        }
    }
    if (changed) {
        invalidate();
    }
}

void ButtonsPanel::updateCursor(int x, int y) {
    for (const auto& button : buttons_) {
        if (button->kind == Button::Normal && button->enabled && button->commandId != 0 &&
            button->rect.contains(x, y)) {
            setCursor(Qt::PointingHandCursor);
            return;
        }
    }
    // A widget without a cursor of its own shows its parent's.
    unsetCursor();
}

void ButtonsPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter);
}

void ButtonsPanel::resizeEvent(QResizeEvent*) {
    layout();
}

void ButtonsPanel::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    updateHover(point.x(), point.y());
    updateCursor(point.x(), point.y());
}

void ButtonsPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);  // other buttons go on to the parent
        return;
    }
    const QPoint point = event->position().toPoint();
    // Stored before `updateHover`, which reads it to tell pressed from hover. A press between
    // buttons is stored too, so dragging from there onto a button shows hover and gives no click.
    pressX_ = point.x();
    pressY_ = point.y();
    updateHover(point.x(), point.y());
}

void ButtonsPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);  // other buttons go on to the parent
        return;
    }
    QPoint point = event->position().toPoint();
    if (listener_ != nullptr) {
        for (const auto& button : buttons_) {
            if (button->kind == Button::Normal && button->state == Button::StatePressed &&
                button->rect.contains(point.x(), point.y())) {
                // Has to be made before the call: it turns null when the panel is destroyed, which
                // can be checked without touching any member.
                const QPointer<ButtonsPanel> alive(this);
                listener_->onButtonClicked(this, button.get());
                if (!alive) {
                    return;  // the listener closed the row (a toast's own close button)
                }
                // The listener may have run a modal loop or rebuilt the row while the pointer moved on.
                point = mapFromGlobal(QCursor::pos());
                // The search must end here, since a `setButtons` call in the listener replaces the
                // contents of `buttons_` and leaves the loop's iterator and `button` invalid.
                break;
            }
        }
    }
    // Clearing first lets `updateHover` turn the button under the pointer from pressed to hover.
    pressX_ = -1;
    pressY_ = -1;
    updateHover(point.x(), point.y());
    updateCursor(point.x(), point.y());
}

void ButtonsPanel::leaveEvent(QEvent*) {
    // With the press forgotten, a pointer that comes back finds hover, not pressed, until the next
    // press.
    pressX_ = -1;
    pressY_ = -1;
    updateHover(-1, -1);
    unsetCursor();
}

}  // namespace quorvalen

/*
 * Draws a search row whose state is whether the edit is hidden: hidden shows the cue text, shown
 * adds the clear button. The row's spring button reserves the place that editRect turns into the
 * edit's rectangle, so the edit follows the row through layout. Clicks, keys and focus changes
 * show or hide the edit, after which the row is rebuilt and repainted. Text changes from typing,
 * setText, Escape and the clear button go out through the one textChanged connection.
 */
#include "ui/views/SearchPanel.h"

#include "app/SearchPanelListener.h"
#include "data/ImageTable.h"
#include "platform/Image.h"
#include "platform/QtText.h"
#include "platform/SystemColors.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/EditKeyFilter.h"
#include "ui/toolkit/NineSlice.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace quorvalen {

namespace {

constexpr unsigned kMagnifierImage = 5022;
constexpr unsigned kClearImage = 5053;
constexpr unsigned kClearHoverImage = 5054;
constexpr unsigned kFrameImage = 5133;
constexpr uint32_t kCueColour = 0xA2A2A2;

}  // namespace

SearchPanel::SearchPanel(QWidget* parent, SearchPanelListener* listener)
    : ButtonsPanel(parent, nullptr), listener_(listener), font_(FontRef::get(9)) {
    setObjectName(QStringLiteral("searchPanel"));
    // Qualified because this class's own setListener takes a SearchPanelListener and hides the
    // base one. The panel listens to its own buttons; the listener passed in hears search events
    // only.
    ButtonsPanel::setListener(static_cast<ButtonsPanelListener*>(this));
    setMouseTracking(true);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("searchEdit"));
    edit_->setFrame(false);
    edit_->setFont(font_.font());
    edit_->setTextMargins(0, 0, 0, 0);
    edit_->setContentsMargins(0, 0, 0, 0);
    edit_->setGeometry(0, 0, 0, 0);
    edit_->hide();
    edit_->installEventFilter(this);
    EditKeyFilter::install(edit_);
    QObject::connect(edit_, &QLineEdit::textChanged, this, [this] {
        // Keys can reach the edit before its focus does (the window was not active yet): a search text is
        // always on view.
        if (edit_->isHidden() && !edit_->text().isEmpty()) {
            edit_->show();
            setupSearchButtons();
            update();
        }
        if (listener_ != nullptr) {
            listener_->onSearchTextChanged(this);
        }
    });
    setupSearchButtons();
}

SearchPanel::~SearchPanel() {
    // The edit goes after this part of the object: its focus loss must not reach the panel then.
    edit_->removeEventFilter(this);
}

// Lower-cased and trimmed, so "  Bob " reads as "bob" and a box holding only spaces counts as
// empty when the focus leaves.
String SearchPanel::text() const {
    return fromQString(edit_->text()).toLowerCase().trim();
}

// Reaches the listener through textChanged, which Qt emits only when the text differs from the old
// one.
void SearchPanel::setText(const String& text) {
    edit_->setText(toQString(text));
}

// The spring must stay at index 1, where editRect looks for it. The magnifier's command 0 is
// ignored by onButtonClicked.
void SearchPanel::setupSearchButtons() {
    Vector<Button> buttons;
    Button magnifier(0, String(), getImage(kMagnifierImage));
    magnifier.noBackground = true;
    magnifier.padding = Rect{6, 0, 3, 0};
    buttons.push_back(magnifier);
    Button spring;
    spring.kind = Button::Spring;
    buttons.push_back(spring);
    if (!edit_->isHidden()) {
        Button clear(kCommandClear, String(), getImage(kClearImage), getImage(kClearHoverImage));
        clear.noBackground = true;
        clear.padding = Rect{3, 0, 6, 0};
        buttons.push_back(clear);
    }
    setButtons(buttons);
}

QRect SearchPanel::editRect() const {
    const Vector<Button*> buttons = getButtons();
    if (buttons.size() < 2) {
        return {};
    }
    const Rect& spring = buttons[1]->rect;
    // Two pixels taller than the font and centred between the margins: height 30, margins 2 and 4
    // and a 14-pixel font give h 16 and y 2 + 8 / 2 = 6.
    const int h = font_.height() + 2;
    const int y = margins.top + (height() - margins.bottom - margins.top - h) / 2;
    return QRect(spring.left, y, spring.right - spring.left, h);
}

void SearchPanel::layout() {
    // The base places the buttons first; the edit then takes the spring's new rectangle.
    ButtonsPanel::layout();
    if (getButtons().size() >= 2) {
        edit_->setGeometry(editRect());
    }
}

void SearchPanel::paint(QPainter& painter) {
    QPixmap buffer(size());
    {
        QPainter memory(&buffer);
        const uint32_t window = sysColorRgb(SystemColor::Window);
        Canvas canvas(memory, rect());
        canvas.setColor(window);
        canvas.fillRect(0, 0, width(), height());
        const Image* frame = getImage(kFrameImage);
        // The frame picture is used on a pure white window colour only; otherwise, or without the
        // picture, an outline is drawn. Both span the same columns: at width 200, x 2 to 197.
        if ((window & 0xFFFFFF) == 0xFFFFFF && frame != nullptr) {
            drawNineSlice(memory, frame, 2, 0, width() - 4, frame->height());
        } else {
            memory.setPen(QColor(QRgb(sysColorRgb(SystemColor::ButtonShadow))));
            memory.drawRect(2, 0, width() - 5, height() - 5);
        }
        for (Button* button : getButtons()) {
            button->paint(canvas);
        }
        if (edit_->isHidden()) {
            const QRect at = editRect();
            canvas.setFont(font_);
            canvas.setColor(kCueColour);
            canvas.drawText(String(u"Search all contacts"), at.left(), at.top(),
                            Canvas::AnchorTop | Canvas::AnchorLeft);
        }
    }
    // The visible edit paints itself: the copy leaves its place alone.
    QRegion clip(rect());
    if (!edit_->isHidden()) {
        clip -= QRegion(edit_->geometry());
    }
    painter.setClipRegion(clip);
    painter.drawPixmap(0, 0, buffer);
}

bool SearchPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        switch (event->type()) {
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                    if (listener_ != nullptr) {
                        listener_->onSearchEnter(this);
                    }
                    return true;
                }
                if (key->key() == Qt::Key_Escape) {
                    // The edit stays shown and focused; the listener hears of the emptying as a
                    // text change.
                    setText(String());
                    return true;
                }
                break;
            }
            case QEvent::FocusIn:
                if (edit_->isHidden()) {
                    edit_->show();
                }
                // Outside the check above, because mousePressEvent shows the edit before focusing
                // it and leaves the clear button to this step.
                setupSearchButtons();
                update();
                break;
            case QEvent::FocusOut:
                // A search text stays on view; an empty box returns to its cue.
                if (text().isEmpty()) {
                    edit_->hide();
                    setupSearchButtons();
                    update();
                }
                break;
            default:
                break;
        }
    }
    return ButtonsPanel::eventFilter(watched, event);
}

void SearchPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && edit_->isHidden() &&
        editRect().contains(event->position().toPoint())) {
        edit_->show();
        edit_->setFocus(Qt::MouseFocusReason);
        return;
    }
    ButtonsPanel::mousePressEvent(event);
}

void SearchPanel::mouseMoveEvent(QMouseEvent* event) {
    ButtonsPanel::mouseMoveEvent(event);
    if (editRect().contains(event->position().toPoint())) {
        setCursor(Qt::IBeamCursor);
    }
}

void SearchPanel::onButtonClicked(ButtonsPanel*, Button* button) {
    if (button->commandId != kCommandClear) {
        return;
    }
    setText(String());
    edit_->clearFocus();
    // With the focus in the edit, clearFocus has already hidden it through the FocusOut case, the
    // text being empty. This covers a click that found the edit shown but unfocused.
    if (!edit_->isHidden()) {
        edit_->hide();
        setupSearchButtons();
        update();
    }
    if (listener_ != nullptr) {
        listener_->onSearchCleared(this);
    }
}

}  // namespace quorvalen

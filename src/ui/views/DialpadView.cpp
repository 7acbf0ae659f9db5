/*
 * Runs a small frameless window for dialling: painted keys and the keyboard edit one number, and
 * call, chat, add and rates go to the listener as commands. The text of the edit is the only
 * record of the number; each change of it refits the font and rebuilds the country row.
 * `layoutFor` places everything from the top down and finds the keys by their position in
 * `buttons_`, which follows `kPadKeys`. The country list and the edit take turns in one place, so
 * just one of them is shown.
 */
#include "ui/views/DialpadView.h"

#include "app/MainWindowGeometry.h"
#include "base/TextUtils.h"
#include "data/DestinationTable.h"
#include "data/ImageTable.h"
#include "data/Settings.h"
#include "platform/QtText.h"
#include "platform/SystemColors.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/Caption.h"
#include "ui/toolkit/EditKeyFilter.h"
#include "ui/toolkit/ScrollView.h"
#include "ui/views/AreaCodeItem.h"
#include "ui/views/DialledNumberValidator.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <set>
#include <utility>

namespace quorvalen {

namespace {

constexpr uint32_t kFrameColour = 0xA2A2A2;
constexpr uint32_t kBorderColour = 0x969696;
constexpr uint32_t kRatesPressedColour = 0xFF0000;
constexpr int kCaptionHeight = 24;
constexpr int kTwoLineCaptionHeight = 35;
constexpr int kNumberFrameHeight = 30;
constexpr int kGridColumns = 3;
// Five rows of three. `kPadKeys` must hold these 15 first and the call button last, because the
// layout finds the grid by index and the call button with `back()`.
constexpr int kGridKeys = 15;

/// A pad button: its command and its pictures, normal and pressed.
struct PadKey {
    int command;
    int icon;
    int pressedIcon;
};

/// The grid row by row (add, chat, backspace; 1 2 3; 4 5 6; 7 8 9; * 0 #), then the call button.
constexpr PadKey kPadKeys[] = {
    {DialpadWindowView::kCommandAdd, 5115, 5116},  {DialpadWindowView::kCommandChat, 5114, 5127},
    {DialpadView::kCommandBackspace, 5131, 5132},  {55201, 5120, 5121},
    {55202, 5122, 5123},                           {55203, 5124, 5125},
    {55204, 5098, 5099},                           {55205, 5100, 5101},
    {55206, 5102, 5103},                           {55207, 5104, 5105},
    {55208, 5106, 5107},                           {55209, 5108, 5109},
    {DialpadView::kCommandStar, 5110, 5111},       {DialpadView::kCommandZero, 5126, 5117},
    {DialpadView::kCommandHash, 5118, 5119},       {DialpadWindowView::kCommandCall, 5112, 5113},
};

/// The character a key types; 0 for the other buttons.
char16_t keyCharacter(int command) {
    // Relies on the digit commands being consecutive: the one 3 above `kCommandZero` types "3".
    if (command >= DialpadView::kCommandZero && command <= DialpadView::kCommandZero + 9) {
        return static_cast<char16_t>(u'0' + (command - DialpadView::kCommandZero));
    }
    if (command == DialpadView::kCommandStar) {
        return u'*';
    }
    return command == DialpadView::kCommandHash ? u'#' : u'\0';
}

Rect workAreaAt(const QPoint& point) {
    const QScreen* screen = QGuiApplication::screenAt(point);
    // `screenAt` gives null for a point on no screen, as when the window's corner was dragged off;
    // the primary screen then serves.
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? Rect::fromQRect(screen->availableGeometry()) : Rect{};
}

}  // namespace

DialpadView::DialpadView(DialpadViewListener* listener, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), listener_(listener),
      editFont_(FontRef::get(14, FontBold)) {
    setObjectName(QStringLiteral("DialpadView"));
    setWindowTitle(QStringLiteral("Dialpad"));
    // Without tracking, moves would arrive only while a button is held, and the keys would show no
    // hover.
    setMouseTracking(true);
    // The window paints every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);

    caption_ = new Caption(this, this);
    caption_->setObjectName(QStringLiteral("caption"));
    caption_->setTitle(String(u"Dial pad"));
    caption_->resizable = false;
    caption_->showMinimize = false;
    caption_->show();

    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("dialpadEdit"));
    edit_->setFrame(false);
    edit_->setFont(editFont_.font());
    edit_->setTextMargins(0, 0, 0, 0);
    edit_->setContentsMargins(0, 0, 0, 0);
    edit_->setValidator(new DialledNumberValidator(edit_));
    edit_->installEventFilter(this);

    for (const PadKey& key : kPadKeys) {
        Button button(key.command, String(), getImage(key.icon));
        button.pressedIcon = getImage(key.pressedIcon);
        button.noBackground = true;
        // With no padding the pictures of neighbouring keys touch, and the whole pad reads as one
        // surface.
        button.padding = Rect{};
        buttons_.push_back(button);
    }

    countryRow_ = new ButtonsPanel(this, this);
    countryRow_->setObjectName(QStringLiteral("countryRow"));
    countryRow_->show();
    countryList_ = new ScrollView(this, this);
    countryList_->setObjectName(QStringLiteral("countryList"));
    countryList_->setFrameStyle(QFrame::Box | QFrame::Plain);
    countryList_->hide();
    fillCountryList();

    // Before the text is set: the country row follows every change of the number.
    QObject::connect(edit_, &QLineEdit::textChanged, this, [this] {
        rebuildCountryRow();
        fitNumber();
    });
    // An empty area code leaves just "+". The handler runs here before the country row has its
    // width; `layoutFor` below rebuilds the row once it has.
    edit_->setText(toQString(u"+" + settings().areaCode));
    edit_->setCursorPosition(edit_->text().length());
    const int width = preferredWidth();
    // The layout runs while the arguments are evaluated, because its result is the height to
    // resize to.
    resize(width, layoutFor(width));
}

DialpadView::~DialpadView() {
    // The edit goes after this part of the object: its events must not reach the view then.
    edit_->removeEventFilter(this);
}

void DialpadView::fitNumber() {
    // A wider number would scroll its start, the country code, out of sight and cut the first digit shown:
    // it gets smaller instead, down to the size at which the longest international number still fits.
    constexpr int kLargest = 14;
    constexpr int kSmallest = 9;
    // The edit's own margins and the caret after the last digit.
    constexpr int kEditMargins = 6;
    const int room = edit_->width() - kEditMargins;
    FontRef chosen;
    // Goes down a point at a time and takes the first size that fits. At 9 points the loop ends
    // with that size even if the text is still wider.
    for (int points = kLargest; points >= kSmallest; --points) {
        chosen = points == kLargest ? editFont_ : FontRef::get(points, FontBold);
        if (QFontMetrics(chosen.font()).horizontalAdvance(edit_->text()) <= room) {
            break;
        }
    }
    // The font is set only when it differs, so typing within one size causes no further work in
    // the edit.
    if (chosen.font() != edit_->font()) {
        numberFont_ = chosen;
        edit_->setFont(numberFont_.font());
    }
}

String DialpadView::number() const { return normalizePhoneNumber(fromQString(edit_->text())); }

int DialpadView::preferredWidth() const {
    // The 21 are the margins: `layoutFor` starts the keys at x 10, which leaves 11 to their right.
    // The first row stands for all of them, so each row must be equally wide.
    int width = 21;
    for (int i = 0; i < kGridColumns; ++i) {
        width += buttons_[i].measure().width();
    }
    return width;
}

// The height is that of the last layout, which the constructor has already run once.
Rect DialpadView::preferredRect() const { return {0, 0, preferredWidth(), preferredHeight_}; }

// Returns the height the content needs. With a one-line caption (24) and a small font 15 high, the
// country row starts at 34, the number frame spans 52 to 82, and the keys start at 82.
int DialpadView::layoutFor(int width) {
    const int captionHeight = caption_->lineMode == Caption::TwoLines ? kTwoLineCaptionHeight : kCaptionHeight;
    caption_->setGeometry(0, 0, width, captionHeight);
    caption_->layout();
    const int t9 = FontRef::get(9).height();
    countryRow_->setGeometry(10, captionHeight + 10, width - 20, t9);
    const int frameTop = captionHeight + t9 + 13;
    numberFrame_ = {11, frameTop, width - 11, frameTop + kNumberFrameHeight};
    // Centred by the height of the largest font, so the edit keeps its place when `fitNumber`
    // picks a smaller one.
    const int t14 = editFont_.height();
    edit_->setGeometry(numberFrame_.left + 5, numberFrame_.top + (kNumberFrameHeight - t14) / 2,
                       numberFrame_.width() - 10, t14);
    fitNumber();
    // An open list covers the number frame and has to follow it.
    if (countryList_->isVisible()) {
        countryList_->setGeometry(numberFrame_.left, numberFrame_.top, numberFrame_.width(), kCountryListHeight);
    }

    int y = numberFrame_.bottom;
    for (int row = 0; row < kGridKeys / kGridColumns; ++row) {
        int x = numberFrame_.left - 1;
        int rowHeight = 0;
        for (int column = 0; column < kGridColumns; ++column) {
            // Row by row: row 4, column 1 is index 13, the zero key.
            Button& button = buttons_[row * kGridColumns + column];
            const QSize size = button.measure();
            button.rect = {x, y, x + size.width(), y + size.height()};
            x += size.width();
            // The last key of a row sets the step to the next, so the keys of one row must be
            // equally high.
            rowHeight = size.height();
        }
        y += rowHeight;
    }
    Button& call = buttons_.back();
    const QSize size = call.measure();
    call.rect = {numberFrame_.left - 1, y, numberFrame_.left - 1 + size.width(), y + size.height()};
    // The country button's width is worked out from the row's width, which was set above.
    rebuildCountryRow();
    preferredHeight_ = call.rect.bottom + 11;
    return preferredHeight_;
}

void DialpadView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Laid out first, because the mask below needs the caption's new height.
    layoutFor(width());
    const int captionHeight = caption_->height();
    // The caption gives the shape of the top part, and a plain rectangle below it completes the
    // window.
    if (const std::optional<QRegion> top = caption_->createWindowRegion()) {
        setMask(*top + QRegion(0, captionHeight, width(), height() - captionHeight));
    }
    update();
}

void DialpadView::rebuildCountryRow() {
    // The country is read from the number as typed, not from the stored area code, so the row
    // follows every digit.
    const String country = getDestinationName(findDestinationPrefix(number()));
    const uint32_t text = sysColorRgb(SystemColor::WindowText);
    Button choose(kCommandCountry, country.isEmpty() ? String(u"Select country") : country, getImage(5012),
                  getImage(5013));
    choose.iconRight = true;
    choose.padding = Rect{0, 0, 3, 0};
    choose.iconGap = 3;
    choose.noBackground = true;
    choose.backgrounds = {getImage(5046), getImage(5047), getImage(5048)};
    choose.colors = {text, text, text};
    // Takes up what space is left between the two buttons and pushes "Rates" to the right edge.
    Button spring;
    spring.kind = Button::Spring;
    const uint32_t link = sysColorRgb(SystemColor::HotLight);
    Button rates(kCommandRates, String(u"Rates"));
    rates.noBackground = true;
    rates.padding = Rect{3, 0, 0, 0};
    rates.font = FontRef::get(9, FontUnderline);
    rates.colors = {link, link, kRatesPressedColour};
    // A long country name is cut so that "Rates" always keeps its place.
    choose.width = countryRow_->width() - countryRow_->margins.left - countryRow_->margins.right -
                   rates.measure().width();
    countryRow_->setButtons(Vector<Button>{choose, spring, rates});
}

void DialpadView::fillCountryList() {
    // By name, then by prefix for names shared by several prefixes.
    std::set<std::pair<String, String>> byName;
    for (const auto& [prefix, name] : getDestinations()) {
        byName.emplace(name, prefix);
    }
    // The entry with an empty code comes first; choosing it leaves the number as "+" alone.
    countryList_->addItem(new AreaCodeItem(String(), String(u"<None>")), false);
    for (const auto& [name, prefix] : byName) {
        countryList_->addItem(new AreaCodeItem(prefix, name), false);
    }
    // Once, after the last row, as there are many of them.
    countryList_->updateScrollInfo();
}

void DialpadView::openCountryList() {
    // The list takes the edit's place. Hiding the edit gives up its focus, so the list is given it
    // explicitly for the keyboard to work.
    edit_->hide();
    countryList_->setGeometry(numberFrame_.left, numberFrame_.top, numberFrame_.width(), kCountryListHeight);
    countryList_->show();
    countryList_->raise();
    countryList_->setFocus(Qt::OtherFocusReason);
}

void DialpadView::closeCountryList() {
    countryList_->hide();
    edit_->show();
    edit_->setFocus(Qt::OtherFocusReason);
}

void DialpadView::onButtonClicked(ButtonsPanel* panel, Button* button) {
    if (panel != countryRow_) {
        return;
    }
    // The country command stays inside the view; "Rates" is left to the listener.
    if (button->commandId == kCommandCountry) {
        openCountryList();
    } else if (button->commandId == kCommandRates) {
        tellListener(kCommandRates);
    }
}

void DialpadView::onItemCommand(ScrollView* view, int index, int) {
    // A command from another view, or an index with no row, ends as null and is ignored.
    auto* row = view == countryList_ ? dynamic_cast<AreaCodeItem*>(countryList_->itemAt(index)) : nullptr;
    if (row == nullptr) {
        return;
    }
    Settings& stored = settings();
    // Choosing the stored country again only closes the list and keeps the number typed so far.
    // Another country replaces the whole number with its prefix and is saved as the new area code.
    if (row->code() != stored.areaCode) {
        stored.areaCode = row->code();
        saveSettings();
        edit_->setText(toQString(u"+" + row->code()));
        edit_->setCursorPosition(edit_->text().length());
    }
    closeCountryList();
}

void DialpadView::tellListener(int command) {
    if (listener_ != nullptr) {
        listener_->onDialpadCommand(this, command);
    }
}

void DialpadView::clickPadButton(int command) {
    // Keys with a character type it and backspace edits in place; what remains, such as call, chat
    // and add, is the listener's.
    if (const char16_t key = keyCharacter(command); key != u'\0') {
        typeKey(key);
    } else if (command == kCommandBackspace) {
        backspace();
    } else {
        tellListener(command);
    }
}

// Types at the caret or over the selection. With "+44" and "44" selected, the key 7 keeps "+",
// drops the rest and gives "+7" with the caret at 2.
void DialpadView::typeKey(char16_t key) {
    const QString text = edit_->text();
    // Without a selection `selectionStart` is -1, so the caret position is used then.
    int start = edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
    int end = edit_->hasSelectedText() ? edit_->selectionEnd() : start;
    start = std::max(start, 0);
    end = std::min<int>(end, text.length());
    edit_->setText(text.left(start) + QChar(key) + text.mid(end));
    // `setText` puts the caret at the end; it belongs right after the new character, so that a run
    // of keys goes in order in the middle of a number.
    edit_->setCursorPosition(start + 1);
}

void DialpadView::backspace() {
    // Only the character before the selection goes; a selection is not deleted as a whole.
    const int start = edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
    // Nothing stands before the caret or the selection, so there is nothing to remove.
    if (start <= 0) {
        return;
    }
    const QString text = edit_->text();
    // With "+441" and the caret at 3, the second 4 goes: "+4" and "1" give "+41", and the caret
    // moves to 2.
    edit_->setText(text.left(start - 1) + text.mid(start));
    edit_->setCursorPosition(start - 1);
}

// Sees the edit's keys before the edit does. Enter calls, and Esc empties the number including its
// "+"; the other keys go to `EditKeyFilter`, whose answer decides whether the edit still gets
// them.
bool DialpadView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_ || event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        tellListener(kCommandCall);
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        edit_->clear();
        return true;
    }
    return EditKeyFilter::handleKey(edit_, key);
}

bool DialpadView::onCaptionDrag(int dx, int dy) {
    const Rect window = Rect::fromQRect(frameGeometry());
    snapCaptionDrag(window, workAreaAt(frameGeometry().topLeft()), dx, dy);
    // Tested after the snapping, so a drag that snapping brings to nothing does not move the
    // window.
    if (dx != 0 || dy != 0) {
        move(pos() + QPoint(dx, dy));
    }
    return false;
}

void DialpadView::showAt(const Rect& place) {
    setGeometry(place.toQRect());
    show();
    raise();
    // Activation also sets the focus: `changeEvent` gives it to the edit, or to the country list
    // when that is open.
    activateWindow();
}

void DialpadView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    {
        // Inset by one pixel on each side, which leaves the outermost pixels to the border drawn
        // last. The fill has to cover the rest, since Qt erases nothing for an opaque window.
        Canvas canvas(painter, QRect(1, 1, w - 2, h - 2));
        canvas.setColor(sysColorRgb(SystemColor::Window));
        canvas.fillRect(0, 0, w, h);
        painter.setPen(QColor(kFrameColour));
        // A one-pixel pen draws one pixel beyond the given size, hence the minus ones.
        painter.drawRect(numberFrame_.left, numberFrame_.top, numberFrame_.width() - 1, numberFrame_.height() - 1);
        for (const Button& button : buttons_) {
            button.paint(canvas);
        }
    }
    // The border lies outside the canvas's rectangle, so clipping must be off for it.
    painter.setClipping(false);
    painter.setPen(QColor(kBorderColour));
    // Left, bottom and right only: the caption covers the top edge.
    painter.drawLine(0, 0, 0, h - 1);
    painter.drawLine(0, h - 1, w - 1, h - 1);
    painter.drawLine(w - 1, h - 1, w - 1, 0);
}

void DialpadView::updateHover(int x, int y) {
    bool changed = false;
    for (Button& button : buttons_) {
        if (button.kind != Button::Normal) {
            continue;
        }
        int state = Button::StateNormal;
        if (button.enabled && button.rect.contains(x, y)) {
            // A key looks pressed only when both the press and the pointer are on it. Press 5 and
            // slide to 6: 5 goes back to normal and 6 shows hover; slide back and 5 is pressed
            // again. With no press the point is -1, -1, which lies on no key.
            state = button.rect.contains(pressX_, pressY_) ? Button::StatePressed : Button::StateHover;
        }
        changed = changed || state != button.state;
        button.state = state;
    }
    // Repaints only when some key changed its look, as this runs for every move of the mouse.
    if (changed) {
        update();
    }
}

void DialpadView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    updateHover(point.x(), point.y());
    bool overKey = false;
    for (const Button& button : buttons_) {
        overKey = overKey || (button.kind == Button::Normal && button.commandId != 0 &&
                              button.rect.contains(point.x(), point.y()));
    }
    setCursor(overKey ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void DialpadView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The list is a child window: a press that reaches the pad was not on it.
    if (countryList_->isVisible()) {
        closeCountryList();
    }
    const QPoint point = event->position().toPoint();
    // Stored before `updateHover`, which compares against this point to show the key pressed at
    // once.
    pressX_ = point.x();
    pressY_ = point.y();
    updateHover(pressX_, pressY_);
}

void DialpadView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    int clicked = 0;
    for (const Button& button : buttons_) {
        // A click needs the press and the release on the same key: the pressed state vouches for
        // the first and the rectangle for the second. Sliding off before releasing cancels it.
        if (button.kind == Button::Normal && button.state == Button::StatePressed &&
            button.rect.contains(point.x(), point.y())) {
            clicked = button.commandId;
            break;
        }
    }
    // The press is forgotten only after the key was found, because `updateHover` then clears the
    // pressed state the search relies on.
    pressX_ = -1;
    pressY_ = -1;
    updateHover(point.x(), point.y());
    // The command runs last, when the pad's own state is settled, since the listener may do
    // anything in response.
    if (clicked != 0) {
        clickPadButton(clicked);
    }
}

void DialpadView::leaveEvent(QEvent* event) {
    // Forgetting the press keeps a key from looking pressed when the pointer comes back.
    pressX_ = -1;
    pressY_ = -1;
    updateHover(-1, -1);
    QWidget::leaveEvent(event);
}

void DialpadView::closeEvent(QCloseEvent* event) {
    // Only hidden: the number typed stays for the next time.
    event->ignore();
    hide();
}

void DialpadView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        caption_->setActive(isActiveWindow());
        if (isActiveWindow()) {
            // The focus goes to whichever of the two is showing, so returning to the window with
            // the list open does not send keys to the hidden edit.
            if (countryList_->isVisible()) {
                countryList_->setFocus(Qt::ActiveWindowFocusReason);
            } else {
                edit_->setFocus(Qt::ActiveWindowFocusReason);
            }
        }
    }
    QWidget::changeEvent(event);
}

}  // namespace quorvalen

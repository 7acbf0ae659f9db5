/*
 * Shows one affiliation list of a room as rows in a scroll view above an Add button, and reports
 * edits to a listener. A row works out its text and icon rectangles in layout, and draw,
 * onMouseMove and hitTest rely on them, so layout has to run before a row is used. The window
 * turns the Add button and a row's remove command into a row change first and a listener call
 * second. setJids swaps the rows without calling the listener, so a list set from outside is not
 * reported back as an edit.
 */
#include "ui/views/MucListView.h"

#include "base/JidText.h"
#include "data/ImageTable.h"
#include "data/LanguageTable.h"
#include "platform/Image.h"
#include "platform/QtText.h"
#include "platform/SystemColors.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/InputBox.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/ScrollView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace quorvalen {

namespace {

constexpr int kTextAdd = 170;
constexpr int kWidth = 360;
// Height of a new window; inside MucListItem the same name means the class's own 20 pixel row
// height.
constexpr int kHeight = 260;
constexpr int kMinSize = 200;
constexpr int kPanelPadding = 4;

}  // namespace

// The row.

MucListItem::MucListItem(const String& jid)
    : jid_(jid), font_(FontRef::get(9)), icon_(getImage(5173)), iconHover_(getImage(5172)),
      iconPressed_(getImage(5172)) {}

void MucListItem::draw(Canvas& canvas, bool selected) {
    if (selected) {
        canvas.setColor(sysColorRgb(SystemColor::MenuHighlight));
        canvas.fillRect(0, 0, width_, kHeight);
    }
    canvas.setFont(font_);
    canvas.setColor(sysColorRgb(selected ? SystemColor::HighlightText : SystemColor::WindowText));
    canvas.drawTextEllipsis(jid_, textRect_);
    const Image* icon = icon_;
    // The hover and pressed pictures show only on the selected row; a missing one falls back to
    // the normal icon.
    if (selected && hoverState_ == 1 && iconHover_ != nullptr) {
        icon = iconHover_;
    } else if (selected && hoverState_ == 2 && iconPressed_ != nullptr) {
        icon = iconPressed_;
    }
    if (icon != nullptr) {
        canvas.drawImage(icon, iconRect_.left, iconRect_.top, Canvas::AnchorLeft | Canvas::AnchorTop);
    }
}

void MucListItem::layout(int width) {
    width_ = width;
    iconRect_ = Rect{};
    if (icon_ != nullptr) {
        const int w = icon_->width();
        const int h = icon_->height();
        const int top = (kHeight - h) / 2;
        // Five pixels stay free at the right: a 16 x 16 icon in a 300 wide row gets x 279 to 295
        // and y 2 to 18, and the text then ends at 269. Without an icon the rectangle stays empty
        // and the text runs to 290.
        iconRect_ = {width - w - 5, top, width - 5, top + h};
    }
    const int right = icon_ != nullptr ? iconRect_.left : width;
    const int t = font_.height();
    const int top = (kHeight - t) / 2;
    textRect_ = {5, top, right - 10, top + t};
}

// State 2 needs both the pointer and the press point on the icon, so a press begun elsewhere and
// dragged onto it gives 1. The result is true only when the state differs from that of the last
// call.
bool MucListItem::onMouseMove(int x, int y, int downX, int downY) {
    int state = 0;
    if (iconRect_.contains(x, y)) {
        state = iconRect_.contains(downX, downY) ? 2 : 1;
    }
    const bool changed = state != hoverState_;
    hoverState_ = state;
    return changed;
}

int MucListItem::hitTest(int x, int y, int downX, int downY) {
    return iconRect_.contains(x, y) && iconRect_.contains(downX, downY) ? kCommandRemove : 0;
}

// The window.

String mucListTitle(int kind, const String& room) {
    switch (kind) {
    case 4: return u"Owner list - " + room;
    case 3: return u"Admin list - " + room;
    case 2: return u"Member list - " + room;
    case 1: return u"Ban list - " + room;
    default: return String();
    }
}

MucListView::MucListView(AffiliationListListener* listener, const String& room, int kind)
    : QWidget(nullptr, Qt::Tool), listener_(listener), kind_(kind), room_(room) {
    setObjectName(QStringLiteral("MucListView"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(sysColorRgb(SystemColor::Window)));
    setPalette(palette);
    setMinimumSize(kMinSize, kMinSize);
    resize(kWidth, kHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect work = screen->availableGeometry();
        move(work.x() + (work.width() - kWidth) / 2, work.y() + (work.height() - kHeight) / 2);
    }

    buttons_ = new ButtonsPanel(this, this);
    buttons_->setObjectName(QStringLiteral("MucListButtons"));
    buttons_->margins.top = kPanelPadding;
    buttons_->margins.bottom = kPanelPadding;
    buttons_->show();
    scrollView_ = new ScrollView(this, this);
    scrollView_->setObjectName(QStringLiteral("MucListRows"));
    scrollView_->show();

    Button add(kCommandAdd, getLangString(kTextAdd), getImage(5027), getImage(5028));
    add.padding = Rect{8, 0, 8, 0};
    add.iconGap = 2;
    add.backgrounds = {getImage(5046), getImage(5047), getImage(5048)};
    add.font = FontRef::get(9);
    buttons_->setButtons(Vector<Button>{add});
    setWindowTitle(toQString(mucListTitle(kind, room)));
    // Resizing a hidden widget delays its resize event until it is shown, so the children are
    // placed here for rows that arrive earlier.
    layoutChildren();
}

// QWidget's destructor deletes the child views only after the listener parts of this object are
// gone, so the rows are cleared while it is still whole.
MucListView::~MucListView() {
    // The rows belong to the scroll view, which goes with this window.
    scrollView_->clear(false, true);
}

void MucListView::layoutChildren() {
    const Image* skin = getImage(5046);
    // With a 24 pixel button picture the panel takes 32 pixels, leaving 228 of a 260 pixel window
    // to the rows; without the picture only the 8 pixels of padding remain.
    const int panelHeight = (skin != nullptr ? skin->height() : 0) + 2 * kPanelPadding;
    scrollView_->setGeometry(0, 0, width(), height() - panelHeight);
    buttons_->setGeometry(0, height() - panelHeight, width(), panelHeight);
}

void MucListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void MucListView::closeEvent(QCloseEvent* event) {
    // Only hidden: the controller destroys hidden lists in its housekeeping.
    event->ignore();
    // An ignored close event leaves the window visible, so it has to be hidden explicitly.
    hide();
}

void MucListView::changeEvent(QEvent* event) {
    // The event comes on losing activation too, hence the second test; on gaining it the rows get
    // the keyboard focus.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        scrollView_->setFocus(Qt::ActiveWindowFocusReason);
    }
    QWidget::changeEvent(event);
}

void MucListView::showCentredOver(const Rect& rect) {
    move(rect.left + (rect.width() - width()) / 2, rect.top + (rect.height() - height()) / 2);
    show();
}

void MucListView::activate() {
    show();
    raise();
    activateWindow();
}

void MucListView::setJids(const Vector<String>& jids) {
    scrollView_->clear(false, true);
    const int width = scrollView_->getWidth();
    for (const String& jid : jids) {
        auto* item = new MucListItem(jid);
        item->layout(width);
        scrollView_->addItem(item, false);
    }
    scrollView_->updateScrollInfo();
    scrollView_->invalidate();
}

Vector<String> MucListView::jids() const {
    Vector<String> jids;
    for (int i = 0; i < scrollView_->count(); ++i) {
        if (auto* item = dynamic_cast<MucListItem*>(scrollView_->itemAt(i))) {
            jids.push_back(item->jid());
        }
    }
    return jids;
}

bool MucListView::addJid(const String& jid) {
    // The server sets affiliations by bare JID: another text would be refused there without a word here.
    if (!isValidJid(jid)) {
        errorBox(u"\"" + jid + u"\" is not a valid JID.", String(u"Add jid"), this);
        return false;
    }
    auto* item = new MucListItem(jid);
    item->layout(scrollView_->getWidth());
    scrollView_->insertItem(0, item, true);
    // The row is already in place, so a listener that calls jids sees the new entry first.
    if (listener_ != nullptr) {
        listener_->onJidAdded(this, jid);
    }
    return true;
}

void MucListView::onButtonClicked(ButtonsPanel*, Button* button) {
    if (button->commandId != kCommandAdd) {
        return;
    }
    if (inputBox(String(), String(u"Add jid"), this) == 1) {
        addJid(inputBoxResult());
    }
}

void MucListView::onItemCommand(ScrollView*, int index, int command) {
    if (command != MucListItem::kCommandRemove) {
        return;
    }
    auto* item = dynamic_cast<MucListItem*>(scrollView_->itemAt(index));
    if (item == nullptr) {
        return;
    }
    // Copied before the removal, after which the item must not be used.
    const String jid = item->jid();
    scrollView_->removeItem(index, true, true);
    if (listener_ != nullptr) {
        listener_->onJidRemoved(this, jid);
    }
}

}  // namespace quorvalen

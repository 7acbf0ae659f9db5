// The contact list's direct input: the mouse, the inline rename edit, the context menu and the hover card.
#include "app/ContactListListener.h"
#include "app/JoinedRooms.h"
#include "platform/QtText.h"
#include "ui/toolkit/CommonTimer.h"
#include "ui/toolkit/EditKeyFilter.h"
#include "ui/toolkit/PopupMenu.h"
#include "ui/views/ContactItem.h"
#include "ui/views/ContactList.h"
#include "ui/views/ContactMenu.h"
#include "ui/views/HoverCard.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

namespace quorvalen {

namespace {

constexpr int kNetworkOccupant = 11;
constexpr int kRenameMaxWidth = 200;

// Climbs the parent chain, and a widget counts as within itself. The climb does not stop at window
// borders, so a window parented to `ancestor` counts too; null gives false.
bool isWithin(const QWidget* widget, const QWidget* ancestor) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (w == ancestor) {
            return true;
        }
    }
    return false;
}

}  // namespace

void ContactList::setUpInput() {
    // A child of the viewport, so the edit shares the coordinates the rows are laid out in.
    renameEdit_ = new QLineEdit(viewport());
    renameEdit_->setObjectName(QStringLiteral("renameEdit"));
    renameEdit_->hide();
    renameEdit_->installEventFilter(this);
    EditKeyFilter::install(renameEdit_);
    menuRunner_ = [](const Vector<MenuItem>& items, const QPoint& at) {
        return showPopupMenu(items, at.x(), at.y(), true, false, MenuAlignLeft | MenuAlignTop);
    };
    // Both timers exist or neither does. Without them `restartCardTimer` and `showHoverCard`
    // return at once, so no card is ever made.
    if (services_.timers != nullptr) {
        showCardTimer_ = std::make_unique<CommonTimer>(*services_.timers);
        hideCardTimer_ = std::make_unique<CommonTimer>(*services_.timers);
    }
}

void ContactList::tearDownInput() {
    // The edit and the card go after this part of the object: nothing of theirs may reach the list then.
    renameEdit_->removeEventFilter(this);
    // The timers go before the card their handlers work on.
    showCardTimer_.reset();
    hideCardTimer_.reset();
    if (hoverCard_ != nullptr) {
        delete hoverCard_;
        hoverCard_ = nullptr;
    }
}

// `isHidden` tells whether the edit itself was hidden, so a rename goes on while the list or its
// window is not on screen; `isVisible` would report it as ended.
bool ContactList::renaming() const {
    return !renameEdit_->isHidden();
}

void ContactList::startRename(int index) {
    if (index < 0 || index >= shownItems_.count()) {
        return;
    }
    auto* item = static_cast<ContactItem*>(shownItems_[index]);
    RosterElement* contact = item->contact();
    if (contact == nullptr) {
        return;
    }
    // Selected before the edit is placed: `placeRenameEdit` reads the selection, and a selected
    // row keeps the rows from moving under the edit.
    setSelection(index);
    // The container's own reference keeps the contact alive when its row goes while the edit is
    // open.
    contact->addRef();
    renameContact_ = RosterElementContainer(contact);
    // Serves twice: Esc puts this text back, and `endRename` compares against it to tell whether
    // anything changed.
    renameText_ = contact->name;
    placeRenameEdit();
    renameEdit_->setText(toQString(renameText_));
    renameEdit_->show();
    renameEdit_->selectAll();
    renameEdit_->setFocus(Qt::OtherFocusReason);
}

// Runs at the start of a rename and after each relayout. A name 80 wide in a row with 150 free
// gives 84, then widens to 150; with 400 free it widens to 200. A name 230 wide gives 234 and
// stays so, since only widths below 200 are widened.
void ContactList::placeRenameEdit() {
    const int index = selection();
    if (index < 0 || index >= shownItems_.count()) {
        return;
    }
    const auto* item = static_cast<const ContactItem*>(shownItems_[index]);
    const Rect& r = item->nameRect();
    // The row's top in the viewport: the height of the rows before it, less what is scrolled away.
    const int y = heightOfFirst(index) - scrollPosition();
    int w = r.width() + 4;
    if (w < kRenameMaxWidth && w < item->nameSpace()) {
        w = std::min(item->nameSpace(), kRenameMaxWidth);
    }
    const Rect place{r.left - 2, r.top + y - 2, r.left + w - 2, r.bottom + y + 2};
    renameEdit_->setGeometry(place.toQRect());
}

// Several paths lead here for one rename: a key, a mouse release and the loss of focus. Whichever
// comes first does the work, and the later ones find the edit hidden and return.
void ContactList::endRename() {
    if (!renaming() || endingRename_) {
        return;
    }
    endingRename_ = true;
    const String text = fromQString(renameEdit_->text());
    // Hidden first: hiding the focused edit moves its focus, which must not end the rename a second time.
    renameEdit_->hide();
    endingRename_ = false;
    // Sent for the contact the rename began on: its row may have moved while the edit was open.
    const RosterElementContainer contact = std::move(renameContact_);
    // After Esc the edit holds the old name again, so this comparison is what keeps a cancelled
    // rename from being sent.
    if (text == renameText_ || contact.get() == nullptr) {
        return;
    }
    // Stored before the command goes out, because the listener reads the new name through
    // `renameText`.
    renameText_ = text;
    if (listener_ != nullptr) {
        listener_->onContactCommand(contact.get(), kCommandRenamed);
    }
}

bool ContactList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == renameEdit_) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) {
                renameEdit_->setText(toQString(renameText_));
            }
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Moving the focus away normally ends the rename through `FocusOut`; the call
                // after it covers an edit that did not have the focus. The key is consumed, so
                // neither the edit nor the list acts on it.
                setFocus(Qt::OtherFocusReason);
                endRename();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            endRename();
        }
    }
    return ScrollView::eventFilter(watched, event);
}

void ContactList::relayout() {
    // With the one-page option the choice of shown rows has to be made again, which `refill` does.
    if (onePage_) {
        refill();
    } else {
        ScrollView::relayout();
    }
    if (renaming()) {
        placeRenameEdit();
    }
}

void ContactList::mouseMoveEvent(QMouseEvent* event) {
    if (renaming()) {
        // The row being renamed stays selected.
        const QPoint point = event->position().toPoint();
        // The position is still noted, though the base's handling, which would select the row
        // under the pointer, is skipped.
        moveX_ = point.x();
        moveY_ = point.y();
        return;
    }
    ScrollView::mouseMoveEvent(event);
}

void ContactList::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // A right press counts as a move, so the row under the pointer is selected by the time the
        // release opens its menu.
        mouseMoveEvent(event);
        return;
    }
    ScrollView::mousePressEvent(event);
}

void ContactList::mouseReleaseEvent(QMouseEvent* event) {
    // The click that ends a rename does nothing else: the base never sees it, so no row command
    // follows.
    if (event->button() == Qt::LeftButton && renaming()) {
        setFocus(Qt::MouseFocusReason);
        endRename();
        return;
    }
    if (event->button() != Qt::RightButton) {
        ScrollView::mouseReleaseEvent(event);
        return;
    }
    // During the rename the press left the selection on the renamed row, so the row under the
    // pointer is worked out here. A point above the first row or below the last selects none, and
    // then no menu opens.
    if (renaming()) {
        setFocus(Qt::MouseFocusReason);
        endRename();
        const int y = event->position().toPoint().y() + scrollPosition();
        const int index = indexAtY(y);
        setSelection(y >= 0 && index < shownItems_.count() ? index : -1);
    }
    if (selection() != -1) {
        showContextMenu(selection());
    }
}

void ContactList::showContextMenu(int index) {
    if (index < 0 || index >= shownItems_.count()) {
        return;
    }
    RosterElement* element = static_cast<ContactItem*>(shownItems_[index])->contact();
    if (element == nullptr || element->invitation) {
        return;
    }
    const MucInfo* room = nullptr;
    // An occupant's JID is the room, a slash and the nickname: "Tea/Ann" is looked up as "tea".
    // When the room is not joined `room` stays null, which gives an empty menu.
    if (element->network == kNetworkOccupant && services_.joinedRooms != nullptr) {
        const int slash = element->jid.indexOf(String(u"/"));
        const String roomJid = (slash >= 0 ? element->jid.substring(0, slash) : element->jid).toLowerCase();
        if (services_.joinedRooms->isJoined(roomJid)) {
            room = services_.joinedRooms->findRoom(roomJid);
        }
    }
    const Vector<MenuItem> items = contactMenuItems(*element, room);
    if (items.empty() || !menuRunner_) {
        return;
    }
    // The menu's loop runs the queue: the row may move or go meanwhile, so the command goes to the contact
    // taken now.
    element->addRef();
    const RosterElementContainer contact(element);
    // Set around the menu's own event loop, and cleared before the choice is looked at so that
    // every return below leaves it off.
    setMenuOpen(true);
    const int chosen = menuRunner_(items, QCursor::pos());
    setMenuOpen(false);
    // -1 means the menu was closed without a choice, and an entry with value 0 carries no command.
    if (chosen < 0 || chosen >= items.count() || items[chosen].value == 0) {
        return;
    }
    const int command = items[chosen].value;
    // Rename is carried out here and not sent. The row is looked up again by contact because
    // `index` may be stale by now; if it is gone or not shown, nothing happens.
    if (command == kCommandRename) {
        if (ContactItem* row = itemOf(contact.get())) {
            const auto at =
                std::find(shownItems_.begin(), shownItems_.end(), static_cast<DrawableItem*>(row));
            if (at != shownItems_.end()) {
                startRename(static_cast<int>(at - shownItems_.begin()));
            }
        }
        return;
    }
    if (listener_ != nullptr) {
        listener_->onContactCommand(contact.get(), command);
    }
}

void ContactList::restartCardTimer() {
    if (showCardTimer_ == nullptr) {
        return;
    }
    // Visibility decides, not existence: a card that was hidden waits the full 300 ms again.
    showCardTimer_->start(this, kShowCardTimer, hoverCard_ != nullptr && hoverCard_->isVisible() ? 15 : 300,
                          0);
}

QRect ContactList::cardPlace(const QRect& list, int rowTop, const QSize& card, const QRect& workArea,
                             std::optional<int> otherWindowLeft) {
    const int left = list.left();
    // Edges are sums because `QRect::right` and `bottom` give the last pixel inside, one less than
    // the edge needed here.
    const int right = list.left() + list.width();
    const int cx = card.width();
    const int cy = card.height();
    int x = right;
    int y = list.top() + rowTop;
    // For a list from 100 to 350 and a card 300 wide, another window's left edge from 100 to 649
    // would be in the way, so the card tries the left side.
    if (otherWindowLeft && *otherWindowLeft >= left && *otherWindowLeft < right + cx) {
        x = left - cx;
    }
    const int workRight = workArea.left() + workArea.width();
    const int workBottom = workArea.top() + workArea.height();
    // A list from 1600 to 1850 on a work area 1920 wide has no room for 300 more, so the card goes
    // to 1300. If the left side was tried and gives -200, the card returns to the right side.
    if (x + cx > workRight) {
        x = left - cx;
    } else if (x < workArea.left()) {
        x = right;
    }
    // A row at 900 with a card 240 high and a work area ending at 1040 moves the card up to 800.
    if (y + cy > workBottom) {
        y = workBottom - cy;
    }
    return QRect(x, y, cx, cy);
}

void ContactList::showHoverCard() {
    const int index = selection();
    // The timer test also covers `hideCardTimer_`, used at the end, since both are made together.
    if (showCardTimer_ == nullptr || !isVisible() || index < 0 || index >= shownItems_.count()) {
        return;
    }
    RosterElement* contact = static_cast<ContactItem*>(shownItems_[index])->contact();
    if (contact == nullptr) {
        return;
    }
    // This row gets no card, and one still up for another row must not stay beside it.
    if (contact->invitation || !holdsContact(contact)) {
        hideHoverCard();
        return;
    }
    if (hoverCard_ == nullptr) {
        // Made with the first card: many sessions never rest the pointer on a contact, and the card's page
        // and style sheet cost memory at every start.
        hoverCard_ = new HoverCard(this, this, services_.inCall);
    }
    // Filled before it is measured: the size depends on the contact's page.
    hoverCard_->showContact(contact);
    const QSize size = hoverCard_->fitToContent();
    const QRect list(mapToGlobal(QPoint(0, 0)), this->size());
    const QScreen* screen = this->screen();
    const QRect work =
        screen != nullptr ? screen->availableGeometry() : QRect(list.topLeft(), QSize(4096, 4096));
    std::optional<int> otherLeft;
    // `activeWindow` knows only this application's windows and is null while another program is in
    // front.
    const QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active != window() && active != hoverCard_) {
        otherLeft = active->frameGeometry().left();
    }
    // `cardPlace` adds this to the list's top, so the row's top is converted from viewport to list
    // coordinates.
    const int rowTop = viewport()->mapTo(this, QPoint(0, heightOfFirst(index) - scrollPosition())).y();
    hoverCard_->setGeometry(cardPlace(list, rowTop, size, work, otherLeft));
    hoverCard_->show();
    hoverCard_->raise();
    hideCardTimer_->start(this, kHideCardTimer, 300, 300);
}

void ContactList::checkHoverCard() {
    // The repeating timer is not stopped where the card is hidden; its next tick finds the card
    // gone and stops it here.
    if (hoverCard_ == nullptr || !hoverCard_->isVisible()) {
        if (hideCardTimer_ != nullptr) {
            hideCardTimer_->stop();
        }
        return;
    }
    const QPoint pointer = QCursor::pos();
    const QWidget* under = QApplication::widgetAt(pointer);
    // Reasons to keep the card: a row is selected in the active window, the pointer is over the
    // list or the card, or a widget holds the mouse while the pointer is off this window. The
    // rectangle test is needed because `isWithin` also accepts windows parented to the list.
    const bool keep = (selection() != -1 && QApplication::activeWindow() == window()) ||
                      (isWithin(under, this) && rect().contains(mapFromGlobal(pointer))) ||
                      isWithin(under, hoverCard_) ||
                      (QWidget::mouseGrabber() != nullptr && !isWithin(under, window()));
    if (!keep) {
        hoverCard_->hide();
    }
}

void ContactList::hideHoverCard() {
    if (hoverCard_ != nullptr) {
        hoverCard_->hide();
    }
}

void ContactList::onHoverCardCommand(RosterElement* contact, int command) {
    // A contact no longer in the list must not come back through a card that still showed it ("Chat"
    // would open a chat and give her a row again).
    if (listener_ != nullptr && contact != nullptr && holdsContact(contact)) {
        listener_->onContactCommand(contact, command);
    }
}

bool ContactList::holdsContact(const RosterElement* contact) const {
    // A queued remove-and-add-again still counts as held, since the contact will have a row
    // afterwards.
    return itemOf(contact) != nullptr && pendingChange(contact) != kChangeRemove;
}

void ContactList::refreshCardOf(const RosterElement* contact) {
    // The order matters: `refresh` runs for a hidden card too, so its content stays current, and
    // only a visible card is measured and placed again.
    if (hoverCard_ == nullptr || contact == nullptr || hoverCard_->contact() != contact ||
        !hoverCard_->refresh() || !hoverCard_->isVisible()) {
        return;
    }
    // The card stays where the pointer found it; a taller page makes it taller, still above the work area's
    // bottom as when it was placed.
    QRect place(hoverCard_->pos(), hoverCard_->fitToContent());
    if (const QScreen* screen = hoverCard_->screen()) {
        const QRect work = screen->availableGeometry();
        if (place.bottom() > work.bottom()) {
            place.moveBottom(work.bottom());
        }
    }
    hoverCard_->setGeometry(place);
}

void ContactList::dropCardOfRemovedContact() {
    if (hoverCard_ != nullptr && hoverCard_->contact() != nullptr && !holdsContact(hoverCard_->contact())) {
        hoverCard_->hide();
        hoverCard_->showContact(nullptr);
    }
}

void ContactList::dropCardOfRemovedContactSoon() {
    if (hoverCard_ != nullptr && hoverCard_->contact() != nullptr) {
        // The check runs when the event is delivered, so a row added back by then keeps the card.
        // With the list as context, the call is dropped if the list is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { dropCardOfRemovedContact(); }, Qt::QueuedConnection);
    }
}

void ContactList::onTimer(int number) {
    if (number == kShowCardTimer) {
        showHoverCard();
    } else if (number == kHideCardTimer) {
        checkHoverCard();
    }
}

}  // namespace quorvalen

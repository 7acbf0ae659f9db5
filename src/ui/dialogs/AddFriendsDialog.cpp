/*
 * Asks for the addresses of friends to add, or tells how many were invited. Both public forms
 * build on one constructor that makes all the controls, then fill in or hide what they need. In
 * the entry form the text is parsed again on each change into `addresses_`, and Next is enabled
 * only while that list is not empty. The title is not a control: `setTitle` lays it out and
 * `paintEvent` draws it.
 */
#include "ui/dialogs/AddFriendsDialog.h"

#include "app/FriendAddresses.h"
#include "platform/QtText.h"
#include "platform/SystemColors.h"
#include "platform/WindowHelpers.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/DialogUnits.h"
#include "ui/toolkit/EditKeyFilter.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/ModalDialogs.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

namespace quorvalen {

namespace {

constexpr int kFontPointSize = 9;
constexpr int kTitlePointSize = 14;

// `fromRgb` ignores the top byte, so the colour is opaque whatever that byte holds.
QColor qColour(uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

}  // namespace

AddFriendsDialog::AddFriendsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("addFriends"));
    setFont(DialogUnits::dialogFont(kFontPointSize));
    const DialogUnits units(font());
    setFixedSize(units.toPixels(282, 162));
    setWindowTitle(QStringLiteral("Add contact"));
    // The statics lie on the window's own background, in its text colour.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, qColour(sysColorRgb(SystemColor::Window)));
    colours.setColor(QPalette::WindowText, qColour(sysColorRgb(SystemColor::WindowText)));
    setPalette(colours);

    // The controls are created without a parent; this makes them children of the dialog, which
    // then owns them, and places them in dialog units.
    const auto place = [this, &units](QWidget* widget, const char* id, int x, int y, int w, int h) {
        widget->setParent(this);
        widget->setObjectName(QString::fromLatin1(id));
        widget->setGeometry(units.toPixels(x, y, w, h));
    };
    edit_ = new QPlainTextEdit;
    place(edit_, "1020", 18, 90, 234, 31);
    // Tab moves on to the buttons: an invisible tab inside the text would make every address invalid.
    edit_->setTabChangesFocus(true);
    ok_ = new QPushButton(QStringLiteral("Next >>"));
    place(ok_, "1", 134, 143, 64, 13);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    place(cancel_, "2", 201, 143, 64, 13);
    // Stays hidden and serves only as the rectangle that `setTitle` fits the title into.
    titleArea_ = new QLabel;
    place(titleArea_, "1017", 18, 6, 246, 19);
    titleArea_->hide();
    auto* advice = new QLabel(QStringLiteral("Pick from your list of contacts, or enter an email address directly.  "
                                             "To add more than one person at a time, separate the addresses with "
                                             "a comma."));
    place(advice, "1019", 18, 65, 246, 23);
    advice->setWordWrap(true);
    advice->hide();
    hint_ = new QLabel;
    place(hint_, "1018", 18, 35, 246, 54);
    hint_->setTextFormat(Qt::PlainText);
    hint_->setWordWrap(true);
    hint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    EditKeyFilter::install(edit_);
    // Qt asks the filter installed last first, so this dialog sees Enter before a filter put on
    // the edit earlier.
    edit_->installEventFilter(this);
    connect(ok_, &QPushButton::clicked, this, [this] { next(); });
    connect(cancel_, &QPushButton::clicked, this, &AddFriendsDialog::reject);
    centerWindow(parent != nullptr ? parent->window() : nullptr, this);
}

AddFriendsDialog::AddFriendsDialog(const String& text, bool googleTalk, const ServiceEndpoints& endpoints,
                                   QWidget* parent)
    : AddFriendsDialog(parent) {
    // Set before anything is parsed, since the hint, the first parse and each later `reparse`
    // depend on both values.
    googleTalk_ = googleTalk;
    endpoints_ = endpoints;
    setTitle(u"Enter Jabber ID of your friend");
    hint_->setText(toQString(addFriendsHint(endpoints_)));
    // Parsed from the text passed in and not from the edit, which may be showing an example
    // address instead.
    addresses_ = parseFriendAddresses(text, googleTalk_, endpoints_);
    edit_->setPlainText(toQString(friendAddressesEntry(text, addresses_, googleTalk_, endpoints_)));
    if (addresses_.empty() && !text.trim().isEmpty()) {
        // A name to complete: the caret waits after it, and typing goes on from there.
        edit_->moveCursor(QTextCursor::End);
    } else {
        edit_->selectAll();
    }
    edit_->setFocus();
    ok_->setEnabled(!addresses_.empty());
    // Connected after the edit was filled: the example address shown for an empty text is no entry.
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] { reparse(); });
}

// Reuses the entry form's controls for the closing message. The button left visible is connected
// to `reject`, so this form ends with 0 however it is closed.
AddFriendsDialog::AddFriendsDialog(int invited, QWidget* parent) : AddFriendsDialog(parent) {
    setTitle(u"Your friend have been invited!");
    edit_->hide();
    ok_->hide();
    cancel_->setText(QStringLiteral("Finish"));
    // Next was the default button and is now hidden; Finish takes over, so that Enter closes the
    // dialog.
    cancel_->setDefault(true);
    cancel_->setFocus();
    hint_->setText(toQString(friendsInvitedText(invited)));
    QRect stretched = hint_->geometry();
    // The hint grows over the space of the hidden edit: in dialog units it ran from 35 to 89 and
    // now reaches 121, the edit's lower edge at 90 + 31.
    stretched.setBottom(edit_->geometry().bottom());
    hint_->setGeometry(stretched);
}

void AddFriendsDialog::setTitle(const String& text) {
    // Starts from an empty text, because appending to the old one would put the new title behind
    // it.
    title_ = FormattedText();
    title_.append(text, sysColorRgb(SystemColor::WindowText), FontRef::get(kTitlePointSize));
    const QRect area = titleArea_->geometry();
    QSize size(area.width(), area.height());
    title_.layout(&size);
    // The title sits on the bottom of its area.
    const int bottom = area.bottom() + 1;
    // The top follows from the height after layout: with the lower edge at 40 and a text 22 high,
    // the title begins at 18. The + 1 turns Qt's last pixel inside into an edge just outside.
    title_.setRect(Rect{area.left(), bottom - size.height(), area.right() + 1, bottom});
}

// Keeps the list and the state of Next in step; code that changes one without the other would let
// an empty list through or block a good one.
void AddFriendsDialog::reparse() {
    addresses_ = parseFriendAddresses(fromQString(edit_->toPlainText()), googleTalk_, endpoints_);
    ok_->setEnabled(!addresses_.empty());
}

// Parses once more, so that the list left behind matches the text at the moment of the click.
// Without an address the dialog stays open.
void AddFriendsDialog::next() {
    reparse();
    if (addresses_.empty()) {
        return;
    }
    endModal(this, 1);
}

// Makes Enter in the edit act as Next, where the edit would otherwise insert a line break. The
// keypad's Enter carries its own modifier, which is masked out so that it counts too; with Shift
// or Ctrl held the key goes on to the edit.
bool AddFriendsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (ok_->isEnabled()) {
                ok_->click();
            }
            // Swallowed even while Next is disabled, so that Enter adds no empty line to the
            // addresses.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AddFriendsDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Canvas canvas(painter, rect());
    canvas.setColor(sysColorRgb(SystemColor::Window));
    // Filled before the title is drawn over it; the child controls paint themselves afterwards, on
    // top of both.
    canvas.fillRect(0, 0, width(), height());
    title_.paint(canvas);
}

void AddFriendsDialog::reject() {
    // Cancel, Finish, Esc and the close box; the window stays until the runner deletes it.
    endModal(this, 0);
}

}  // namespace quorvalen

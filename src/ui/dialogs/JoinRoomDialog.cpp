/*
 * Collects a chat room from four edits or a list of links and hands it back after the dialog is
 * gone. The constructor picks the starting values, builds one link for each further recent room
 * and moves the buttons and the bottom edge to suit. OK goes through acceptEdits and a link
 * through chooseRoom; both store the record in a static room before ending the modal run.
 * showJoinRoomDialog seeds that static first, and joinRoomDialogResult reads it afterwards.
 */
#include "ui/dialogs/JoinRoomDialog.h"

#include "app/RecentRooms.h"
#include "base/JidText.h"
#include "data/LanguageTable.h"
#include "platform/QtText.h"
#include "platform/WindowHelpers.h"
#include "ui/toolkit/DialogUnits.h"
#include "ui/toolkit/EditKeyFilter.h"
#include "ui/toolkit/ModalDialogs.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorvalen {

namespace {

/// The room of the last dialog: the initial record while it is open, the chosen one after OK or a link.
RoomInfo& dialogRoom() {
    // It outlives the dialog, which is already deleted when the caller asks for the result. Each
    // new run overwrites it.
    static RoomInfo room;
    return room;
}

constexpr int kFontPointSize = 9;
constexpr int kTextOk = 2;
constexpr int kTextCancel = 4;
constexpr int kTextRoom = 77;
constexpr int kTextHost = 78;
constexpr int kTextNick = 79;
constexpr int kTextPassword = 114;
/// The most recent rooms offered: one in the edits, the others as links.
constexpr int kShownRooms = 6;
// Links count from 1, so the first id in use is 7001.
constexpr int kFirstLinkId = 7000;

// The template, in dialog units.
constexpr int kWidth = 203;
constexpr int kHeight = 118;
constexpr int kLabelX = 7;
constexpr int kLabelWidth = 45;
constexpr int kEditX = 56;
constexpr int kEditWidth = 140;
constexpr int kEditHeight = 12;
// Rows start at 7, 23, 39 and 55, so the password row ends at 67, above the recent label at 76.
constexpr int kRowStep = 16;
constexpr int kFirstRowY = 7;
constexpr int kRecentLabelY = 76;
constexpr int kLinkX = 22;
constexpr int kLinkY = 89;
constexpr int kLinkWidth = 174;
constexpr int kButtonY = 99;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;

// Works on its own copy and leaves nick and password as they are, since their case matters.
RoomInfo lowerCased(RoomInfo room) {
    room.room = room.room.toLowerCase();
    room.host = room.host.toLowerCase();
    return room;
}

}  // namespace

JoinRoomDialog::JoinRoomDialog(const RoomInfo& initial, const Vector<RoomInfo>& recentRooms, const String& userName,
                               QWidget* parent)
    : QDialog(parent), result_(initial) {
    setObjectName(QStringLiteral("joinRoomDialog"));
    setFont(DialogUnits::dialogFont(kFontPointSize));
    const DialogUnits units(font());
    setWindowTitle(QStringLiteral("Create or join existing chat room."));

    const auto row = [&](int index, int labelId, int labelText, int editId) {
        const int y = kFirstRowY + index * kRowStep;
        auto* label = new QLabel(toQString(getLangString(labelText)), this);
        label->setObjectName(QString::number(labelId));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(units.toPixels(kLabelX, y, kLabelWidth, kEditHeight));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(editId));
        edit->setGeometry(units.toPixels(kEditX, y, kEditWidth, kEditHeight));
        EditKeyFilter::install(edit);
        return edit;
    };
    // Qt's Tab order follows creation order: the four edits, then the links, OK and Cancel.
    room_ = row(0, 1039, kTextRoom, 1038);
    host_ = row(1, 1037, kTextHost, 1036);
    nick_ = row(2, 1041, kTextNick, 1040);
    password_ = row(3, 1014, kTextPassword, 1001);
    password_->setEchoMode(QLineEdit::Password);

    // The width is 174 + 22 - 7 = 189 units, so the label ends at 196, level with the edits and
    // links.
    const QRect recentRect = units.toPixels(kLabelX, kRecentLabelY, kLinkWidth + kLinkX - kLabelX, 8);
    auto* recentLabel = new QLabel(this);
    recentLabel->setObjectName(QStringLiteral("1015"));
    recentLabel->setGeometry(recentRect);
    recentLabel->hide();
    // The first link row: where the template's placeholder stands, one line of the dialog's font high.
    const int lineHeight = QFontMetrics(font()).height();
    QRect linkRow = units.toPixels(kLinkX, kLinkY, kLinkWidth, 8);
    linkRow.setHeight(lineHeight);

    const auto fill = [&](const RoomInfo& room) {
        room_->setText(toQString(room.room));
        host_->setText(toQString(room.host));
        nick_->setText(toQString(room.nick));
        password_->setText(toQString(room.password));
    };
    // The host alone decides: a record with a room but no host is treated like an empty one, and
    // the recent rooms are used.
    if (!initial.host.isEmpty()) {
        fill(initial);
        // A service without a room (a conference service found by browsing): the user names the room there,
        // under the account's own name unless the caller gave a nick.
        if (initial.room.isEmpty() && initial.nick.isEmpty()) {
            nick_->setText(toQString(jidNode(userName)));
        }
    } else {
        Vector<RoomInfo> newest = sortedNewestFirst(recentRooms);
        // Sorting comes before the cut, so of eight rooms the two oldest are dropped.
        if (newest.count() > kShownRooms) {
            newest.resize(kShownRooms);
        }
        shown_ = newest;
        if (!shown_.empty()) {
            fill(shown_.front());
        } else {
            nick_->setText(toQString(jidNode(userName)));
        }
    }

    // In the branch for a given host shown_ stays empty, so n is 0 and no links appear.
    const int n = shown_.count();
    int shift = 0;
    if (n >= 2) {
        recentLabel->setText(QStringLiteral("Recently visited chatrooms:"));
        recentLabel->show();
        // The template already has room for one link line, yet each link adds a full line height.
        // With four rooms and 15-pixel lines, three links move the buttons down by 45 pixels.
        shift = (n - 1) * lineHeight;
    } else {
        // Without links the dialog loses the label's and the link row's height.
        shift = -(recentRect.height() + lineHeight);
    }
    // Index 0 is skipped because that room fills the edits.
    for (int i = 1; i < n; ++i) {
        const RoomInfo& room = shown_[static_cast<std::size_t>(i)];
        const QString text = toQString(room.room + u"@" + room.host + u" (" + room.nick + u")");
        // Room names and nicks are foreign text shown as rich text, so escaping keeps their markup
        // from being interpreted. The text goes in with the last arg call, so a "%1" inside it
        // stays literal.
        auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(i).arg(text.toHtmlEscaped()), this);
        link->setObjectName(QString::number(kFirstLinkId + i));
        link->setTextFormat(Qt::RichText);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // Set after the interaction flags, because QLabel changes its focus policy when keyboard
        // links are turned on. With this policy Tab reaches a link, but a click on it does not
        // take the focus.
        link->setFocusPolicy(Qt::TabFocus);
        link->setGeometry(linkRow);
        connect(link, &QLabel::linkActivated, this, [this, i] { chooseRoom(i); });
        linkRow.translate(0, lineHeight);
    }

    ok_ = new QPushButton(toQString(getLangString(kTextOk)), this);
    ok_->setObjectName(QStringLiteral("1"));
    // OK starts at 56 + 140 - 100 - 4 = 92 units and Cancel at 146, which leaves a 4-unit gap and
    // lines Cancel up with the edits' right edge.
    ok_->setGeometry(units.toPixels(kEditX + kEditWidth - 2 * kButtonWidth - 4, kButtonY, kButtonWidth, kButtonHeight)
                         .translated(0, shift));
    ok_->setDefault(true);
    auto* cancel = new QPushButton(toQString(getLangString(kTextCancel)), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(units.toPixels(kEditX + kEditWidth - kButtonWidth, kButtonY, kButtonWidth, kButtonHeight)
                            .translated(0, shift));
    // The window changes by the same shift as the buttons, so the margin below them stays the
    // same.
    setFixedSize(units.toPixels(kWidth, kHeight) + QSize(0, shift));

    // The edits were filled before any signal was connected, so the button's first state has to be
    // worked out here. The password has no connection because it does not affect OK.
    updateOk();
    for (QLineEdit* edit : {room_, host_, nick_}) {
        connect(edit, &QLineEdit::textChanged, this, &JoinRoomDialog::updateOk);
    }
    connect(ok_, &QPushButton::clicked, this, &JoinRoomDialog::acceptEdits);
    connect(cancel, &QPushButton::clicked, this, &JoinRoomDialog::reject);
    room_->setFocus();
    // Centring comes last, when the fixed size is known.
    centerWindow(parent != nullptr ? parent->window() : nullptr, this);
}

void JoinRoomDialog::reject() {
    // Cancel, Esc and the close box end the run; the window stays until the runner deletes it.
    endModal(this, 0);
}

void JoinRoomDialog::updateOk() {
    const auto filled = [](const QLineEdit* edit) { return !fromQString(edit->text()).trim().isEmpty(); };
    ok_->setEnabled(filled(room_) && filled(host_) && filled(nick_));
}

void JoinRoomDialog::acceptEdits() {
    if (!ok_->isEnabled()) {
        return;
    }
    // Only these four fields are replaced; the rest of the record stays as the caller gave it. A
    // room typed as " Lobby " ends up as "lobby", while spaces in the password are kept.
    result_.room = fromQString(room_->text()).trim();
    result_.host = fromQString(host_->text()).trim();
    result_.nick = fromQString(nick_->text()).trim();
    result_.password = fromQString(password_->text());
    result_ = lowerCased(result_);
    // Stored before the run ends, since the runner then deletes the dialog and result_ with it.
    dialogRoom() = result_;
    endModal(this, 1);
}

void JoinRoomDialog::chooseRoom(int index) {
    // With four rooms shown, 1 to 3 are accepted. Edits the user has changed play no part: the
    // link's own record is returned.
    if (index <= 0 || index >= shown_.count()) {
        return;
    }
    result_ = lowerCased(shown_[static_cast<std::size_t>(index)]);
    dialogRoom() = result_;
    endModal(this, 1);
}

int showJoinRoomDialog(const RoomInfo& initial, const Vector<RoomInfo>& recentRooms, const String& userName,
                       QWidget* parent) {
    // Seeding before the run means a cancel or a failed start leaves this call's initial record,
    // not the room of an earlier dialog.
    dialogRoom() = initial;
    return runModalAndDestroy(parent, new JoinRoomDialog(initial, recentRooms, userName, parent));
}

// Returns a copy, so a later dialog does not change what the caller holds.
RoomInfo joinRoomDialogResult() { return dialogRoom(); }

}  // namespace quorvalen

/*
 * Builds one dialog in two shapes, a single-line nick edit or a multi-line topic edit, and runs it
 * modally. Because the dialog is deleted when its run ends, OK first copies the text into a static
 * string, one for each kind, and the accessors read it from there. The show functions fill that
 * string with the starting text beforehand, so an accessor called after a cancelled run returns
 * what the dialog was opened with. A later run of the same kind overwrites it.
 */
#include "ui/dialogs/RoomTextDialogs.h"

#include "data/LanguageTable.h"
#include "platform/QtText.h"
#include "platform/WindowHelpers.h"
#include "ui/toolkit/DialogUnits.h"
#include "ui/toolkit/EditKeyFilter.h"
#include "ui/toolkit/ModalDialogs.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quorvalen {

namespace {

String& nickText() {
    static String text;
    return text;
}

String& topicText() {
    static String text;
    return text;
}

constexpr int kFontPointSize = 9;
constexpr int kTextOk = 2;
constexpr int kTextCancel = 4;
constexpr int kTextTopic = 179;
constexpr int kTextChangeNick = 476;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;

/// The template of each kind, in dialog units.
struct Template {
    int width;
    int height;
    int editWidth;
    int editHeight;
    int okX;
    int cancelX;
    int buttonY;
};
// Both shapes keep a margin of 7 units and a gap of 8 between the buttons. For the nick, OK ends
// at 48 + 50 = 98, Cancel runs from 106 to 156, and 156 + 7 gives the width of 163.
constexpr Template kNick{163, 56, 149, 14, 48, 106, 35};
constexpr Template kTopic{285, 147, 271, 115, 170, 228, 126};

}  // namespace

RoomTextDialog::RoomTextDialog(Kind kind, const String& text, QWidget* parent) : QDialog(parent), kind_(kind) {
    const bool topic = kind == Kind::Topic;
    const Template& shape = topic ? kTopic : kNick;
    setObjectName(topic ? QStringLiteral("topicDialog") : QStringLiteral("changeNickDialog"));
    setFont(DialogUnits::dialogFont(kFontPointSize));
    const DialogUnits units(font());
    setWindowTitle(toQString(getLangString(topic ? kTextTopic : kTextChangeNick)));

    const QRect editRect = units.toPixels(7, 7, shape.editWidth, shape.editHeight);
    if (topic) {
        auto* edit = new QPlainTextEdit(this);
        edit->setPlainText(toQString(text));
        edit->setTabChangesFocus(true);
        // Connected only after the text is set: setPlainText emits textChanged, and updateOk would
        // then use ok_ before it is created.
        connect(edit, &QPlainTextEdit::textChanged, this, &RoomTextDialog::updateOk);
        edit_ = edit;
    } else {
        auto* edit = new QLineEdit(toQString(text), this);
        connect(edit, &QLineEdit::textChanged, this, &RoomTextDialog::updateOk);
        edit_ = edit;
    }
    edit_->setObjectName(QStringLiteral("1042"));
    edit_->setGeometry(editRect);
    EditKeyFilter::install(edit_);

    ok_ = new QPushButton(toQString(getLangString(kTextOk)), this);
    ok_->setObjectName(QStringLiteral("1"));
    ok_->setGeometry(units.toPixels(shape.okX, shape.buttonY, kButtonWidth, kButtonHeight));
    // In the topic's edit Enter starts a new line; in the nick's it presses OK.
    ok_->setDefault(!topic);
    // A QPushButton in a dialog is auto-default unless told otherwise, so clearing the default
    // alone would not keep Enter away from it.
    ok_->setAutoDefault(!topic);
    auto* cancel = new QPushButton(toQString(getLangString(kTextCancel)), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setAutoDefault(false);
    cancel->setGeometry(units.toPixels(shape.cancelX, shape.buttonY, kButtonWidth, kButtonHeight));
    setFixedSize(units.toPixels(shape.width, shape.height));

    connect(ok_, &QPushButton::clicked, this, &RoomTextDialog::acceptText);
    connect(cancel, &QPushButton::clicked, this, &RoomTextDialog::reject);
    // The starting text raised no signal, so OK's first state is set here.
    updateOk();
    edit_->setFocus();
    centerWindow(parent != nullptr ? parent->window() : nullptr, this);
}

String RoomTextDialog::editText() const {
    if (const auto* line = qobject_cast<const QLineEdit*>(edit_)) {
        return fromQString(line->text());
    }
    // The constructor makes only these two kinds of edit, so one that is no QLineEdit can be cast
    // without a check.
    return fromQString(static_cast<const QPlainTextEdit*>(edit_)->toPlainText());
}

void RoomTextDialog::reject() { endModal(this, 0); }

void RoomTextDialog::updateOk() { ok_->setEnabled(!editText().trim().isEmpty()); }

void RoomTextDialog::acceptText() {
    if (!ok_->isEnabled()) {
        return;
    }
    // Stored before the run ends, since the dialog is gone by the time the caller asks for the
    // text. A nick typed as "  Ann " is kept as "Ann", while a topic keeps its spaces.
    if (kind_ == Kind::Topic) {
        topicText() = editText();
    } else {
        nickText() = editText().trim();
    }
    endModal(this, 1);
}

int showChangeNickDialog(const String& nick, QWidget* parent) {
    nickText() = nick;
    return runModalAndDestroy(parent, new RoomTextDialog(RoomTextDialog::Kind::Nick, nick, parent));
}

String changeNickDialogText() { return nickText(); }

int showTopicDialog(const String& topic, QWidget* parent) {
    topicText() = topic;
    return runModalAndDestroy(parent, new RoomTextDialog(RoomTextDialog::Kind::Topic, topic, parent));
}

String topicDialogText() { return topicText(); }

}  // namespace quorvalen

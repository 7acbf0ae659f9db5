/*
 * Builds and runs two small contact dialogs whose answer is the number given to endModal. Each
 * show function creates its dialog and leaves the deletion to runModalAndDestroy, so a result
 * beyond that number needs a place outside the dialog: the name typed goes into a static that
 * phoneAddedDialogName reads after the run. That static serves one run at a time, so the name has
 * to be fetched before the next phone dialog is shown.
 */
#include "ui/dialogs/ContactTextDialogs.h"

#include "platform/QtText.h"
#include "platform/WindowHelpers.h"
#include "ui/toolkit/DialogUnits.h"
#include "ui/toolkit/EditKeyFilter.h"
#include "ui/toolkit/ModalDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorvalen {

namespace {

constexpr int kFontPointSize = 8;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;

// Created on first use and shared by acceptName, which writes it, and the show function, which
// clears it.
String& phoneName() {
    static String name;
    return name;
}

// The dialog owns the label; the rectangle is already in pixels, and the id becomes the object
// name, such as "1031".
QLabel* label(QWidget* dialog, const QString& text, int id, const QRect& rect) {
    auto* label = new QLabel(text, dialog);
    label->setObjectName(QString::number(id));
    label->setGeometry(rect);
    return label;
}

}  // namespace

PhoneAddedDialog::PhoneAddedDialog(const String& phone, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("phoneAddedDialog"));
    setFont(DialogUnits::dialogFont(kFontPointSize));
    const DialogUnits units(font());
    setWindowTitle(QStringLiteral("Phone number has been added"));
    label(this, QStringLiteral("Phone: "), 1031, units.toPixels(7, 7, 189, 8));
    label(this, QStringLiteral("Name:"), 1032, units.toPixels(7, 21, 189, 8));
    // The prefix is part of the editable text: for 12345 an untouched OK returns "Phone: 12345" as
    // the name.
    name_ = new QLineEdit(QStringLiteral("Phone: ") + toQString(phone), this);
    name_->setObjectName(QStringLiteral("1030"));
    name_->setGeometry(units.toPixels(7, 33, 189, 14));
    EditKeyFilter::install(name_);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    ok->setGeometry(units.toPixels(146, 72, kButtonWidth, kButtonHeight));
    connect(ok, &QPushButton::clicked, this, &PhoneAddedDialog::acceptName);
    setFixedSize(units.toPixels(203, 93));
    name_->setFocus();
    centerWindow(parent != nullptr ? parent->window() : nullptr, this);
}

void PhoneAddedDialog::reject() { endModal(this, 0); }

void PhoneAddedDialog::acceptName() {
    // Copied out before the run ends, because the edit is deleted together with the dialog.
    phoneName() = fromQString(name_->text());
    endModal(this, 1);
}

RemoveFriendDialog::RemoveFriendDialog(const String& contact, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("removeFriendDialog"));
    setFont(DialogUnits::dialogFont(kFontPointSize));
    const DialogUnits units(font());
    setWindowTitle(QStringLiteral("Remove Friend"));
    QLabel* text = label(this, toQString(contact + u" will be removed from your friends list."), 1016,
                         units.toPixels(7, 7, 171, 28));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    block_ = new QCheckBox(QStringLiteral("Block this person"), this);
    block_->setObjectName(QStringLiteral("1015"));
    block_->setGeometry(units.toPixels(7, 38, 171, 10));
    // Hidden and unchecked, the box leaves the result of OK at 1 unless code checks it.
    block_->hide();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    // Keeps OK from becoming the default button when it gets the focus, so that role stays with
    // Cancel.
    ok->setAutoDefault(false);
    ok->setGeometry(units.toPixels(71, 52, kButtonWidth, kButtonHeight));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setDefault(true);
    cancel->setGeometry(units.toPixels(128, 52, kButtonWidth, kButtonHeight));
    connect(ok, &QPushButton::clicked, this, [this] { endModal(this, block_->isChecked() ? 2 : 1); });
    connect(cancel, &QPushButton::clicked, this, &RemoveFriendDialog::reject);
    setFixedSize(units.toPixels(185, 73));
    cancel->setFocus();
    centerWindow(parent != nullptr ? parent->window() : nullptr, this);
}

void RemoveFriendDialog::reject() { endModal(this, 0); }

int showPhoneAddedDialog(const String& phone, QWidget* parent) {
    // Without this, Esc would leave the name of an earlier run to be read.
    phoneName() = String();
    return runModalAndDestroy(parent, new PhoneAddedDialog(phone, parent));
}

String phoneAddedDialogName() { return phoneName(); }

int showRemoveFriendDialog(const String& contact, QWidget* parent) {
    return runModalAndDestroy(parent, new RemoveFriendDialog(contact, parent));
}

}  // namespace quorvalen

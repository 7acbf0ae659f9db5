#include "ui/toolkit/InputBox.h"

#include "data/LanguageTable.h"
#include "platform/QtText.h"
#include "platform/WindowHelpers.h"
#include "ui/toolkit/DialogUnits.h"
#include "ui/toolkit/EditKeyFilter.h"
#include "ui/toolkit/ModalDialogs.h"

#include <QLineEdit>
#include <QPushButton>

namespace quorvalen {

namespace {

/// The text of the last input box: the initial text while it is open, the entered text after OK.
String& inputBoxText() {
    static String text;
    return text;
}

constexpr int kFontPointSize = 9;
constexpr int kTextOk = 2;
constexpr int kTextCancel = 4;

}  // namespace

InputBox::InputBox(const String& text, const String& title, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("inputBox"));
    setFont(DialogUnits::dialogFont(kFontPointSize));
    const DialogUnits units(font());
    setFixedSize(units.toPixels(163, 56));
    setWindowTitle(toQString(title));

    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("1042"));
    edit_->setGeometry(units.toPixels(7, 7, 149, 14));
    ok_ = new QPushButton(toQString(getLangString(kTextOk)), this);
    ok_->setObjectName(QStringLiteral("1"));
    ok_->setGeometry(units.toPixels(48, 35, 50, 14));
    ok_->setDefault(true);
    auto* cancel = new QPushButton(toQString(getLangString(kTextCancel)), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(units.toPixels(106, 35, 50, 14));

    EditKeyFilter::install(edit_);
    edit_->setText(toQString(text));
    edit_->selectAll();
    edit_->setFocus();
    updateOk();
    connect(edit_, &QLineEdit::textChanged, this, &InputBox::updateOk);
    connect(ok_, &QPushButton::clicked, this, &InputBox::acceptText);
    connect(cancel, &QPushButton::clicked, this, &InputBox::reject);
    // A control as the parent: over the window it lies in, whose position is on the screen.
    centerWindow(parent != nullptr ? parent->window() : nullptr, this);
}

void InputBox::reject() {
    // Cancel, Esc and the close box end the run; the window stays until the runner deletes it.
    endModal(this, 0);
}

void InputBox::updateOk() {
    ok_->setEnabled(!fromQString(edit_->text()).trim().isEmpty());
}

void InputBox::acceptText() {
    inputBoxText() = fromQString(edit_->text()).trim();
    endModal(this, 1);
}

int inputBox(const String& text, const String& title, QWidget* parent) {
    inputBoxText() = text;
    return runModalAndDestroy(parent, new InputBox(text, title, parent));
}

String inputBoxResult() {
    return inputBoxText();
}

}  // namespace quorvalen

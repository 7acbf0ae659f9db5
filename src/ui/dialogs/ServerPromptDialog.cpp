/*
 * Asks for a server name in one edit and writes it to the settings when accepted. The edit starts
 * with the stored domain, each change re-evaluates whether OK is enabled, and accepting stores the
 * trimmed text, saves, and only then ends the modal run, so the caller finds the setting already
 * updated.
 */
#include "ui/dialogs/ServerPromptDialog.h"

#include "data/Settings.h"
#include "platform/QtText.h"
#include "platform/WindowHelpers.h"
#include "ui/toolkit/DialogUnits.h"
#include "ui/toolkit/EditKeyFilter.h"
#include "ui/toolkit/ModalDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorvalen {

namespace {

constexpr int kFontPointSize = 9;

}  // namespace

ServerPromptDialog::ServerPromptDialog(const String& prompt, const String& title, Settings& settings,
                                       std::function<int()> saveSettings, QWidget* parent)
    : QDialog(parent), settings_(settings), saveSettings_(std::move(saveSettings)) {
    setObjectName(QStringLiteral("serverPrompt"));
    setFont(DialogUnits::dialogFont(kFontPointSize));
    const DialogUnits units(font());
    // The right edges line up: the edit spans 7 to 203 and OK 153 to 203, with Cancel ending at
    // 145, 8 units before OK.
    setFixedSize(units.toPixels(209, 108));
    setWindowTitle(toQString(title));

    auto* label = new QLabel(toQString(prompt), this);
    label->setObjectName(QStringLiteral("1032"));
    label->setWordWrap(true);
    label->setGeometry(units.toPixels(7, 7, 196, 13));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("1036"));
    edit_->setGeometry(units.toPixels(7, 20, 196, 12));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(units.toPixels(95, 87, 50, 14));
    ok_ = new QPushButton(QStringLiteral("Next >>"), this);
    ok_->setObjectName(QStringLiteral("1"));
    ok_->setGeometry(units.toPixels(153, 87, 50, 14));
    ok_->setDefault(true);

    EditKeyFilter::install(edit_);
    edit_->setText(toQString(settings_.registrationDomain));
    edit_->setFocus();
    // The text was set before textChanged is connected, so this call gives OK its first state;
    // with an empty setting the dialog opens with OK disabled.
    updateOk();
    connect(edit_, &QLineEdit::textChanged, this, &ServerPromptDialog::updateOk);
    connect(ok_, &QPushButton::clicked, this, &ServerPromptDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &ServerPromptDialog::reject);
    centerWindow(parent != nullptr ? parent->window() : nullptr, this);
}

void ServerPromptDialog::updateOk() {
    ok_->setEnabled(!fromQString(edit_->text()).trim().isEmpty());
}

void ServerPromptDialog::accept() {
    // Enter reaches here too, also while the name is only spaces.
    if (!ok_->isEnabled()) {
        return;
    }
    // Trimmed the same way as in updateOk, so an enabled OK means that what is stored is not
    // empty.
    settings_.registrationDomain = fromQString(edit_->text()).trim();
    saveSettings_();
    endModal(this, 1);
}

void ServerPromptDialog::reject() {
    // Cancel, Esc and the close box; the window stays until the runner deletes it.
    endModal(this, 2);
}

}  // namespace quorvalen

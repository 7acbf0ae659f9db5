/*
 * Shows the texts of connection control in modal boxes over the borrowed parent window; only the
 * Yes button makes the question true.
 */
#include "ui/dialogs/ConnectionDialogBoxes.h"

#include "platform/QtText.h"
#include "ui/toolkit/MessageBox.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace quorvalen {

void ConnectionDialogBoxes::errorBox(const String& text, const String& title) {
    // Without the qualifier the name would find this two-argument member, and the call would not
    // compile.
    quorvalen::errorBox(text, title, parent_);
}

bool ConnectionDialogBoxes::askYesNo(const String& text, const String& title) {
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, toQString(title), toQString(text),
                                                QMessageBox::NoButton, parent_);
    box->setObjectName(QStringLiteral("questionBox"));
    box->setTextFormat(Qt::PlainText);
    QPushButton* yes = box->addButton(QMessageBox::Yes);
    yes->setObjectName(QStringLiteral("yesButton"));
    QPushButton* no = box->addButton(QMessageBox::No);
    no->setObjectName(QStringLiteral("noButton"));
    // Enter pressed straight away then answers No, so agreeing takes a deliberate choice.
    box->setDefaultButton(no);
    box->exec();
    // The loop inside may have run the program's exit; the box then went with its parent.
    const bool accepted = box != nullptr && box->clickedButton() == yes;
    delete box;
    return accepted;
}

}  // namespace quorvalen

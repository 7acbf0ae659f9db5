#pragma once

#include "base/String.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace quorvalen {

/// Dialog 109, "Phone number has been added": the name edit starts as "Phone: " and the number; OK keeps the
/// edit's text unchanged as the name and ends the run with 1; Esc and the close box end it with 0. Controls
/// are named by their resource ids: the name edit "1030", OK "1", the labels "1031" ("Phone: ") and "1032".
///
/// Thread rules: UI thread only. Ownership: a Qt child of its parent; `showPhoneAddedDialog` deletes it.
class PhoneAddedDialog : public QDialog {
public:
    PhoneAddedDialog(const String& phone, QWidget* parent);

protected:
    void reject() override;

private:
    void acceptName();

    QLineEdit* name_;
};

/// Dialog 107, "Remove Friend": "<contact> will be removed from your friends list." with OK and Cancel (the
/// default). OK ends the run with 1, or 2 when "Block this person" is checked (the box stays hidden); Cancel,
/// Esc and the close box with 0. Controls: OK "1", Cancel "2", the box "1015", the text "1016".
class RemoveFriendDialog : public QDialog {
public:
    RemoveFriendDialog(const String& contact, QWidget* parent);

protected:
    void reject() override;

private:
    QCheckBox* block_;
};

/// Runs the phone-added dialog modally over the parent. 1 OK, 0 Esc or closing, -1 when it could not be run.
int showPhoneAddedDialog(const String& phone, QWidget* parent);
/// The name after OK (the edit as typed), empty otherwise.
String phoneAddedDialogName();

/// Runs the remove-friend dialog modally over the parent. 1 OK, 2 OK with the box checked, 0 Cancel or
/// closing, -1 when it could not be run.
int showRemoveFriendDialog(const String& contact, QWidget* parent);

}  // namespace quorvalen

#pragma once

#include "app/ServiceEndpoints.h"
#include "base/String.h"
#include "base/Vector.h"
#include "ui/toolkit/FormattedText.h"

#include <QDialog>

class QLabel;
class QPaintEvent;
class QPlainTextEdit;
class QPushButton;

namespace quorvalen {

/// Dialog 108, "Add contact", in its two pages. The entry page asks for the friends' addresses under a large
/// title, with a hint on phone contacts; Next is enabled while the edit holds at least one address and all
/// of them are valid (`parseFriendAddresses`), and ends the run with 1 with those addresses. The
/// confirmation page says how many people were invited and offers only "Finish". Cancel, Finish, Esc and
/// the close box end the run with 0. Enter in the edit is Next, as in the program's other dialogs.
///
/// Controls are named by their resource ids: the edit "1020", the title area "1017" (hidden; the title is
/// painted on its bottom), the hint "1018", the advice "1019" (hidden: the hint says the same in that
/// place), Next "1", Cancel "2"; the dialog is "addFriends".
///
/// Thread: UI thread. Ownership: a Qt child of its parent; the runner deletes it after its run.
class AddFriendsDialog : public QDialog {
public:
    /// The entry page, prefilled from the text (one address shows as it is, several joined, a text without a
    /// valid address as typed with the caret after it, a blank one as the example address); bare names take
    /// Google's mail domain on a Google Talk account. Tab in the edit moves the focus on.
    AddFriendsDialog(const String& text, bool googleTalk, const ServiceEndpoints& endpoints, QWidget* parent);
    /// The confirmation page for that many invited people.
    AddFriendsDialog(int invited, QWidget* parent);

    /// The addresses the edit holds now (entry page).
    const Vector<String>& addresses() const { return addresses_; }
    const FormattedText& title() const { return title_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void reject() override;

private:
    explicit AddFriendsDialog(QWidget* parent);
    void setTitle(const String& text);
    void reparse();
    void next();

    bool googleTalk_ = false;
    ServiceEndpoints endpoints_;
    Vector<String> addresses_;
    FormattedText title_;
    QLabel* titleArea_;
    QLabel* hint_;
    QPlainTextEdit* edit_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace quorvalen

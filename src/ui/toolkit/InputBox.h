#pragma once

#include "base/String.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace quorvalen {

/// Dialog 400, the input box: one line of text with OK and Cancel. OK is enabled exactly when the text is
/// not empty after trimming spaces; OK stores the trimmed text as the input box's text (`inputBoxResult`)
/// and ends the modal run with 1, Cancel, Esc and the close box end it with 0. Controls are named by their
/// resource ids: the edit "1042", OK "1", Cancel "2".
///
/// Thread rules: UI thread only. Ownership: a Qt child of its parent; `inputBox` deletes it after its run.
class InputBox : public QDialog {
public:
    /// Shows the text in the edit (selected) and the title as the caption, centred over the parent's window
    /// (over the screen when the parent is null or hidden) and inside the work area.
    InputBox(const String& text, const String& title, QWidget* parent);

protected:
    void reject() override;

private:
    void updateOk();
    void acceptText();

    QLineEdit* edit_;
    QPushButton* ok_;
};

/// Runs an input box modally over the parent (null: no parent) with the initial text and the title. Returns
/// 1 for OK, 0 for Cancel or closing, -1 when the run was ended otherwise (the program quit). UI thread.
int inputBox(const String& text, const String& title, QWidget* parent);

/// The input box's text: after OK the entered text without leading and trailing spaces (U+0020), after
/// Cancel the initial text unchanged. UI thread.
String inputBoxResult();

}  // namespace quorvalen

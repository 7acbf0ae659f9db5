#pragma once

#include "base/String.h"

#include <QDialog>

class QPushButton;

namespace quorvalen {

/// Dialog 399 (change nick: one line) or 398 (topic: several lines, Enter starts a new one): one text with
/// OK and Cancel. OK is enabled exactly when the text is not empty after trimming spaces (U+0020). OK keeps
/// the nick trimmed of spaces and the topic exactly as typed, and ends the run with 1; Cancel, Esc and the
/// close box end it with 0. Controls are named by their resource ids: the edit "1042", OK "1", Cancel "2".
///
/// Thread rules: UI thread only. Ownership: a Qt child of its parent; the show functions delete it after its
/// run.
class RoomTextDialog : public QDialog {
public:
    enum class Kind { Nick, Topic };

    RoomTextDialog(Kind kind, const String& text, QWidget* parent);
    /// The edit's text now.
    String editText() const;

protected:
    void reject() override;

private:
    void updateOk();
    void acceptText();

    Kind kind_;
    QWidget* edit_;
    QPushButton* ok_;
};

/// Runs the change-nick dialog modally over the parent with the nick. 1 OK, 0 Cancel or closing, -1 when it
/// could not be run. UI thread.
int showChangeNickDialog(const String& nick, QWidget* parent);
/// The nick: after OK the entry trimmed of spaces, else the nick the dialog was shown with.
String changeNickDialogText();

/// Runs the topic dialog modally over the parent with the topic. 1 OK, 0 Cancel or closing, -1 when it could
/// not be run. UI thread.
int showTopicDialog(const String& topic, QWidget* parent);
/// The topic: after OK the entry as typed (line breaks and surrounding spaces kept), else the topic the
/// dialog was shown with.
String topicDialogText();

}  // namespace quorvalen

#pragma once

#include "app/ConnectionDialogs.h"

class QWidget;

namespace quorvalen {

/// The boxes of connection control over a parent window: the program's error box, and a question with Yes
/// and No (object name "questionBox", buttons "yesButton" and "noButton"). UI thread; each runs modally.
class ConnectionDialogBoxes : public ConnectionDialogs {
public:
    explicit ConnectionDialogBoxes(QWidget* parent) : parent_(parent) {}
    void errorBox(const String& text, const String& title) override;
    bool askYesNo(const String& text, const String& title) override;

private:
    QWidget* parent_;
};

}  // namespace quorvalen

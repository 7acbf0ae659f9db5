#pragma once

#include "base/String.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace quorvalen {

struct Settings;

/// Dialog 401, the server prompt of registration and password recovery: the prompt above one edit that
/// opens with the `registrationDomain` setting, Cancel, and OK reading "Next >>". OK is enabled exactly when
/// the edit holds more than spaces (U+0020); it stores the edit's text without surrounding spaces in that
/// setting and saves the settings before the run ends with 1. Cancel, Esc and the close box end it with 2
/// and change nothing. Controls are named by their resource ids: the prompt "1032", the edit "1036", OK "1",
/// Cancel "2"; the dialog is "serverPrompt".
///
/// Thread: UI thread. Ownership: a Qt child of its parent; the runner deletes it after its run. The settings
/// are borrowed.
class ServerPromptDialog : public QDialog {
public:
    ServerPromptDialog(const String& prompt, const String& title, Settings& settings,
                       std::function<int()> saveSettings, QWidget* parent);

protected:
    void reject() override;

private:
    void updateOk();
    void accept() override;

    Settings& settings_;
    std::function<int()> saveSettings_;
    QLineEdit* edit_;
    QPushButton* ok_;
};

}  // namespace quorvalen

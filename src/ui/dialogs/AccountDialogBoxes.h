#pragma once

#include "app/AccountDialogs.h"

#include <functional>

class QWidget;

namespace quorvalen {

struct Settings;

/// The account's dialogs over the main window: the server prompt (`ServerPromptDialog`) and the connection
/// settings (`ConnectionSettingsDialog`), both editing the settings and saving them on OK. UI thread; each
/// runs modally.
class AccountDialogBoxes : public AccountDialogs {
public:
    /// parent gives the window to show them over when they are shown (null: none); saveSettings writes the
    /// settings (empty: `saveSettings`). The settings are borrowed.
    AccountDialogBoxes(Settings& settings, std::function<int()> saveSettings, std::function<QWidget*()> parent);
    int askServerName(const String& prompt, const String& title) override;
    int editConnectionSettings() override;

private:
    QWidget* parent() const { return parent_ ? parent_() : nullptr; }

    Settings& settings_;
    std::function<int()> saveSettings_;
    std::function<QWidget*()> parent_;
};

}  // namespace quorvalen

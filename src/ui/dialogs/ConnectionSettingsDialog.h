#pragma once

#include "base/String.h"
#include "base/Vector.h"
#include "ui/toolkit/MenuItem.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvalen {

struct Settings;

/// Dialog 405, the connection settings: the server's host and port, and the encryption of the connection
/// shown as "Encryption: <mode>" in a link whose menu offers the four modes, the current one checked. On an
/// own-service or Google Talk account the mode is always "SSL (always)", shown as plain text instead of the
/// link. OK stores the host and port without surrounding spaces and the chosen mode, saves the settings and
/// ends the run with 1; it is enabled while the port is empty or a number from 1 to 65535, and while it is
/// not, a line under the edits says what the port must be. Cancel, Esc and the
/// close box end it with 0 and change nothing; a choice in the menu changes nothing before OK.
///
/// Controls are named by their resource ids: the link "1048", the plain label "1051", the host "1036", the
/// port "1049", their captions "1039" and "1037", OK "1", Cancel "2"; the port's line is "portReason" and
/// the dialog "connectionSettings".
///
/// Thread: UI thread. Ownership: a Qt child of its parent; the runner deletes it after its run. The settings
/// are borrowed.
class ConnectionSettingsDialog : public QDialog {
public:
    ConnectionSettingsDialog(Settings& settings, std::function<int()> saveSettings, QWidget* parent);

    /// The encryption mode chosen so far.
    const String& encryption() const { return encryption_; }
    /// The four modes in the menu's order, each with its text and its value as data, the chosen one checked.
    Vector<MenuItem> encryptionMenuItems() const;
    /// Opens the encryption menu below the link and takes the mode chosen (a dismissed menu changes nothing).
    void openEncryptionMenu();

    /// Whether the text is a port the settings take: empty (the default port), or 1 to 65535 in decimal.
    static bool isAcceptablePort(const String& text);

protected:
    void reject() override;

private:
    void refreshLabel();
    void updateOk();
    void accept() override;

    Settings& settings_;
    std::function<int()> saveSettings_;
    String encryption_;
    QLabel* link_;
    QLabel* label_;
    QLineEdit* host_;
    QLineEdit* port_;
    QLabel* portReason_;
    QPushButton* ok_;
};

}  // namespace quorvalen

#pragma once

#include "app/LoginPanelView.h"
#include "app/ServiceEndpoints.h"
#include "base/String.h"
#include "base/Vector.h"
#include "ui/toolkit/MenuItem.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvalen {

struct Settings;

/// The login panel: shown in the main window while the user is signed off. The user picks the account
/// type, enters the login and password, signs in, starts password recovery or registration, and sets three
/// options (remember password, start with the desktop session, send debug logs). It writes the account
/// settings itself and asks the controller to connect.
///
/// Controls by object name (with the numbers the controller and the texts refer to): "accountLink" 1010,
/// "usernameLabel" 1013, "usernameEdit" 1000, "passwordLabel" 1014, "passwordEdit" 1001, "rememberPassword"
/// 1003, "loginMessage" 1004 (red, hidden until a message is put in), "signInButton" 1002, "registerLink"
/// 1012, "forgotPasswordLink" 1011, "autostartBox" 1033, "debugBox" 1005.
///
/// Thread: UI thread. Ownership: a child of the main window; the settings, the listener and the texts are
/// borrowed and must outlive it.
class LoginPanel : public QWidget, public LoginPanelView {
public:
    /// How the account menu is run: the entries at a screen point (the link's bottom left), the chosen
    /// index or -1. The default shows the owner-drawn popup menu with a check column.
    using MenuRunner = std::function<int(const Vector<MenuItem>& items, const QPoint& at)>;

    LoginPanel(QWidget* parent, Settings& settings, const ServiceEndpoints& endpoints,
               std::function<String(int n)> langString, LoginPanelListener& listener,
               std::function<int()> saveSettings);

    void setMenuRunner(MenuRunner runner) { menuRunner_ = std::move(runner); }

    // LoginPanelView.
    void setControlsEnabled(bool enabled) override;
    void showMessage(const String& text) override;
    void showPanel() override;
    void hidePanel() override;
    bool isPanelShown() const override;
    void setDebugBoxShown(bool shown) override;
    bool isDebugBoxShown() const override;
    void setPassword(const String& text) override;
    void setUserName(const String& text) override;

    /// The account menu's entries ("Jabber", "Gmail", "Quorvalen", the current one checked).
    Vector<MenuItem> accountMenuItems() const;
    /// Opens the account menu under its link and applies the choice.
    void openAccountMenu();
    /// Sets the account type by menu index (not yet saved) and updates the texts and the login.
    void chooseAccount(int index);
    /// Sign In: stores and saves the account settings and asks the controller to connect, when the login and
    /// password are acceptable.
    void signIn();
    /// The username edit was left: completes a bare name and shows or hides the hint.
    void completeUsername();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateLoginTexts();
    void layoutLoginLinks();
    /// Widens a check box whose text this font makes wider than the template's box, and the panel with it
    /// (with a margin), so that no text is cut or runs into the panel's edge.
    void fitCheckBoxes();
    void updateSignInButton();
    void setAutostart(bool on);
    String lang(int n) const;
    static QLabel* makeLink();

    Settings& settings_;
    ServiceEndpoints endpoints_;
    std::function<String(int)> langString_;
    LoginPanelListener& listener_;
    std::function<int()> saveSettings_;
    MenuRunner menuRunner_;

    QLabel* accountLink_;
    QLabel* usernameLabel_;
    QLineEdit* usernameEdit_;
    QLabel* passwordLabel_;
    QLineEdit* passwordEdit_;
    QCheckBox* rememberPassword_;
    QLabel* message_;
    QPushButton* signIn_;
    QLabel* registerLink_;
    QLabel* forgotLink_;
    QCheckBox* autostart_;
    QCheckBox* debug_;
};

}  // namespace quorvalen

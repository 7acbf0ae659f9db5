/*
 * Drives a real sign-in panel through its own widgets, found by object name, and checks what it
 * shows, stores and reports. A test fills settings_ where the starting state matters, and then
 * make() builds and shows the panel over those settings. Typing, clicks and menu choices then
 * leave their results in the widgets, in settings_, in the listener's counts and in saves_. The
 * XDG configuration folder is a temporary one, so switching autostart on writes no entry into the
 * user's own folder.
 */
#include "support/Screenshots.h"
#include "support/StringPrinter.h"
#include "support/TestSupport.h"

#include "data/Settings.h"
#include "platform/Autostart.h"
#include "platform/QtText.h"
#include "platform/SystemColors.h"
#include "ui/views/LoginPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <map>
#include <memory>

using namespace quorvalen;

namespace {

// The panel gets this function as its source of texts, so the expected words can be looked up by
// the same number the panel uses. A number outside the table gives an empty String rather than a
// failure.
String englishText(int n) {
    static const std::map<int, const char16_t*> texts = {
        {106, u"JID:"},
        {113, u"Account type:"},
        {114, u"Password:"},
        {119, u"Wrong username! Example: user@jabber.org"},
        {120, u"Wrong username! Example: user or user@quorvalen.example"},
        {121, u"Wrong username! Example: user@gmail.com"},
        {127, u"Gmail username:"},
        {128, u"Username:"},
        {212, u"Wrong password or username!"},
    };
    auto found = texts.find(n);
    return found == texts.end() ? String() : String(found->second);
}

// Counts the requests and does nothing else, so a test can tell a request that was never made (0)
// from one made once (1).
class RecordingListener : public LoginPanelListener {
public:
    void onSignInRequested() override { ++signIns; }
    void onRegistrationRequested() override { ++registrations; }
    void onPasswordRecoveryRequested() override { ++recoveries; }
    int signIns = 0;
    int registrations = 0;
    int recoveries = 0;
};

/// A panel on the screen with its own settings and autostart folder.
class LoginPanelTest : public ::testing::Test {
protected:
    // May be called again within a test. The new panel is constructed before the assignment
    // destroys the old one, so for a moment both exist; a test that needs the old one gone first
    // resets panel_ itself.
    void make() {
        // The last argument is the save callback: the comma expression counts the call and then
        // returns 0.
        panel_ = std::make_unique<LoginPanel>(nullptr, settings_, ServiceEndpoints(), englishText, listener_,
                                              [this] { return ++saves_, 0; });
        panel_->show();
        // Delivers the events that show() has queued, so that visibility and geometry are settled
        // before the test looks at them.
        QApplication::processEvents();
    }
    // T and the name must both fit the widget, otherwise findChild gives null, which is recorded
    // here as a failure carrying the name.
    template <typename T>
    T* child(const char* name) {
        T* found = panel_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    /// The panel as it is on the screen now.
    QImage shoot(const QString& name) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel_.get()));
        // repaint() draws at once, where update() would only schedule it, so the picture holds the
        // changes made just before.
        panel_->repaint();
        QApplication::processEvents();
        return testsupport::saveScreenshot(panel_.get(), name);
    }
    QLineEdit* username() { return child<QLineEdit>("usernameEdit"); }
    QLineEdit* password() { return child<QLineEdit>("passwordEdit"); }
    QPushButton* signIn() { return child<QPushButton>("signInButton"); }
    QLabel* message() { return child<QLabel>("loginMessage"); }
    /// Types the login and leaves the field.
    void typeLogin(const QString& text) {
        username()->setText(text);
        // setText() moves no focus, so the event that ends the editing is sent by hand.
        // sendEvent() returns after the panel has handled it, and a test can check the completed
        // login on its next line.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(username(), &out);
    }

    // The order of these members matters. The folder exists before the variable that points to it,
    // and panel_, declared last, is destroyed first, while the settings and the listener it was
    // given are still alive.
    testsupport::TempDir config_;
    testsupport::ScopedEnv xdg_{"XDG_CONFIG_HOME", config_.path().c_str()};
    Settings settings_;
    RecordingListener listener_;
    int saves_ = 0;
    std::unique_ptr<LoginPanel> panel_;
};

TEST_F(LoginPanelTest, LeavingTheLoginCompletesItOrShowsTheHint) {
    struct Case {
        const char16_t* account;
        const char* typed;
        const char* shown;
        int hint;  // 0: no message
        bool canSignIn;
    };
    const Case cases[] = {
        {u"Quorvalen", "alice", "alice@quorvalen.example", 0, true},
        {u"Quorvalen", "alice@example.test", "alice@example.test", 120, false},
        {u"Quorvalen", "alice@QUORVALEN.EXAMPLE", "alice@QUORVALEN.EXAMPLE", 120, false},
        {u"Google Talk", "alice", "alice@gmail.com", 0, true},
        {u"Jabber", "alice", "alice", 119, false},
        {u"Jabber", "alice@example.test", "alice@example.test", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " as " + String(c.account).toUtf8());
        settings_.account = c.account;
        make();
        // Sign In also needs a password; with one present, the login alone decides whether the
        // button is enabled.
        password()->setText(QStringLiteral("secret"));
        typeLogin(QString::fromUtf8(c.typed));
        EXPECT_EQ(username()->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(message()->isVisible(), c.hint != 0);
        if (c.hint != 0) {
            EXPECT_EQ(fromQString(message()->text()), englishText(c.hint));
        }
        EXPECT_EQ(signIn()->isEnabled(), c.canSignIn);
    }
}

TEST_F(LoginPanelTest, SignInNeedsAPasswordAndStoresTheAccount) {
    settings_.account = u"Jabber";
    settings_.rememberPassword = false;
    settings_.password = u"old";
    make();
    EXPECT_TRUE(password()->text().isEmpty());  // not remembered: not shown
    typeLogin(QStringLiteral("alice@example.test"));
    EXPECT_FALSE(signIn()->isEnabled());
    // Called directly, past the disabled button: the method itself must refuse an empty password.
    panel_->signIn();
    EXPECT_EQ(listener_.signIns, 0);

    password()->setText(QStringLiteral("secret"));
    EXPECT_TRUE(signIn()->isEnabled());
    child<QCheckBox>("rememberPassword")->setChecked(true);
    signIn()->click();
    EXPECT_EQ(listener_.signIns, 1);
    EXPECT_EQ(settings_.username, String(u"alice@example.test"));
    EXPECT_EQ(settings_.password, String(u"secret"));
    EXPECT_TRUE(settings_.rememberPassword);
    // At least one save is required; the exact number is left open.
    EXPECT_GE(saves_, 1);
}

TEST_F(LoginPanelTest, AccountMenuSwitchesTextsAndLinks) {
    settings_.account = u"Quorvalen";
    settings_.username = u"alice";
    make();
    Vector<MenuItem> items = panel_->accountMenuItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, String(u"Jabber"));
    EXPECT_EQ(items[1].text, String(u"Gmail"));
    EXPECT_TRUE(items[2].checked);
    EXPECT_TRUE(child<QLabel>("forgotPasswordLink")->isVisible());

    // No menu can have -1 entries, so finding 3 here later also proves that the runner was called.
    int shownAt = -1;
    // Takes the place of the popup: it receives the entries and returns the index of the chosen
    // one, or -1 for none. Index 1 is labelled "Gmail" but is stored as the account "Google Talk".
    panel_->setMenuRunner([&shownAt](const Vector<MenuItem>& entries, const QPoint&) {
        shownAt = static_cast<int>(entries.size());
        return 1;  // "Gmail"
    });
    panel_->openAccountMenu();
    EXPECT_EQ(shownAt, 3);
    EXPECT_EQ(settings_.account, String(u"Google Talk"));
    EXPECT_EQ(saves_, 0);  // saved only by Sign In
    EXPECT_FALSE(child<QLabel>("forgotPasswordLink")->isVisible());
    EXPECT_FALSE(child<QLabel>("registerLink")->isVisible());
    EXPECT_TRUE(child<QLabel>("accountLink")->text().contains(QStringLiteral("Account type: Gmail")));
    EXPECT_EQ(child<QLabel>("usernameLabel")->text(), QStringLiteral("Gmail username:"));
    // Switching the account completes the bare "alice" from the settings without the field being
    // left.
    EXPECT_EQ(username()->text(), QStringLiteral("alice@gmail.com"));
    EXPECT_TRUE(panel_->accountMenuItems()[1].checked);

    panel_->setMenuRunner([](const Vector<MenuItem>&, const QPoint&) { return -1; });  // dismissed
    panel_->openAccountMenu();
    EXPECT_EQ(settings_.account, String(u"Google Talk"));
}

TEST_F(LoginPanelTest, AutostartBoxWritesAndRemovesTheEntry) {
    make();
    QCheckBox* box = child<QCheckBox>("autostartBox");
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(isAutostartEnabled(u"quorvalen"));
    // Read by its path, which proves that the entry went into the temporary folder.
    const std::string entry = testsupport::readFile(config_.path() + "/autostart/quorvalen.desktop");
    EXPECT_NE(entry.find(" /autorun"), std::string::npos) << entry;
    // The first panel is destroyed, so the new one can't take the box's state from it and has to
    // find autostart switched on.
    panel_.reset();
    make();
    EXPECT_TRUE(child<QCheckBox>("autostartBox")->isChecked());
    child<QCheckBox>("autostartBox")->click();
    EXPECT_FALSE(isAutostartEnabled(u"quorvalen"));
}

TEST_F(LoginPanelTest, ThePanelWearsTheWindowsColoursAndEveryBoxShowsItsWholeText) {
    // Makes the debug box visible, so that its width can be checked with the others.
    settings_.syslogDebugX = true;
    make();
    const QImage picture = shoot(QStringLiteral("login_panel_colours"));
    ASSERT_FALSE(picture.isNull());
    // The colour has no alpha part, so the pixels compared with it are masked to their lower 24
    // bits.
    const QRgb window = sysColorRgb(SystemColor::Window);
    // Below the last box, and left of the centred Sign In button: nothing but the panel's background.
    EXPECT_EQ(picture.pixel(picture.width() - 1, picture.height() - 1) & 0xFFFFFF, window);
    const QRect button = signIn()->geometry();
    EXPECT_EQ(picture.pixel(button.left() / 2, button.center().y()) & 0xFFFFFF, window);
    EXPECT_EQ(child<QLabel>("usernameLabel")->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF,
              sysColorRgb(SystemColor::WindowText));
    for (const char* name : {"rememberPassword", "autostartBox", "debugBox"}) {
        QCheckBox* box = child<QCheckBox>(name);
        // sizeHint() is the width the box needs for its whole text; a narrower box would cut it.
        EXPECT_LE(box->sizeHint().width(), box->width()) << name;
        // right() is the last column inside the box: in a panel 200 wide the columns run from 0 to
        // 199, so 199 still fits.
        EXPECT_LE(box->geometry().right(), panel_->width() - 1) << name;
    }
    // While connecting the statics are greyed as disabled text is.
    panel_->setControlsEnabled(false);
    EXPECT_NE(child<QLabel>("usernameLabel")->palette().color(QPalette::Disabled, QPalette::WindowText).rgb() &
                  0xFFFFFF,
              sysColorRgb(SystemColor::WindowText));
}

TEST_F(LoginPanelTest, ControllerDisablesAndReportsWithScreenshots) {
    settings_.account = u"Quorvalen";
    settings_.username = u"alice@quorvalen.example";
    settings_.password = u"secret";
    settings_.syslogDebugX = true;
    make();
    EXPECT_TRUE(child<QCheckBox>("debugBox")->isVisible());
    EXPECT_TRUE(child<QCheckBox>("debugBox")->isChecked());
    EXPECT_FALSE(message()->isVisible());
    shoot(QStringLiteral("login_panel"));

    panel_->setControlsEnabled(false);
    EXPECT_FALSE(signIn()->isEnabled());
    EXPECT_FALSE(username()->isEnabled());
    panel_->setControlsEnabled(true);
    EXPECT_TRUE(signIn()->isEnabled());
    panel_->showMessage(englishText(212));
    EXPECT_TRUE(message()->isVisible());
    EXPECT_EQ(message()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    const QImage picture = shoot(QStringLiteral("login_panel_wrong_password"));
    const QRect label = message()->geometry();
    bool red = false;
    // The palette only says which colour is asked for; this looks for it in the picture and stops
    // at the first red pixel.
    for (int y = label.top(); y <= label.bottom() && !red; ++y) {
        for (int x = label.left(); x <= label.right() && !red; ++x) {
            const QColor colour = picture.pixelColor(x, y);
            // The limits leave room for smoothed letter edges: pure red (255, 0, 0) passes, while
            // a half-blended (255, 128, 128) fails on green and blue.
            red = colour.red() > 200 && colour.green() < 80 && colour.blue() < 80;
        }
    }
    EXPECT_TRUE(red) << "the message is drawn in red";

    // Emits the label's signal as a click on the link would, without having to find the link's
    // place on the screen.
    child<QLabel>("registerLink")->linkActivated(QStringLiteral("#"));
    child<QLabel>("forgotPasswordLink")->linkActivated(QStringLiteral("#"));
    EXPECT_EQ(listener_.registrations, 1);
    EXPECT_EQ(listener_.recoveries, 1);
}

}  // namespace

// The server prompt and the connection settings under Xvfb, run through the account dialog
// boxes as the controller runs them: what they open with, when OK may be pressed, what OK stores and saves,
// and that every other way out changes nothing; with pictures of both.
#include "ExposedPicture.h"
#include "support/StringPrinter.h"

#include "data/Settings.h"
#include "platform/QtText.h"
#include "ui/dialogs/AccountDialogBoxes.h"
#include "ui/dialogs/ConnectionSettingsDialog.h"
#include "ui/toolkit/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

using namespace quorvalen;
using dialogtest::control;
using dialogtest::shownWindow;
using dialogtest::whenRunning;

namespace {

// The ways a test can end a dialog: two that accept it and three that should leave the settings
// alone.
enum class Way { Ok, Enter, Cancel, Esc, CloseBox };

// Control 1 is the OK button and control 2 is Cancel. Enter and Esc are typed into the edit, so it
// may be null only for the other three ways.
void leave(QWidget* dialog, QWidget* edit, Way way) {
    switch (way) {
    case Way::Ok: QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton); break;
    case Way::Enter: QTest::keyClick(edit, Qt::Key_Return); break;
    case Way::Cancel: QTest::mouseClick(control<QPushButton>(dialog, 2), Qt::LeftButton); break;
    case Way::Esc: QTest::keyClick(edit, Qt::Key_Escape); break;
    case Way::CloseBox: dialog->close(); break;
    }
}

/// The boxes over the test's main window, saving into a counter that notes whether the dialog was still
/// open at the time.
class AccountDialogsTest : public dialogtest::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        settings.registrationDomain = u"jabber.example";
    }

    // Stands in for saving to disk. The dialog is looked up during the call, because once the box
    // has returned it is gone and the order of saving and closing could no longer be told.
    int saveInto(const char* dialogName) {
        ++saves;
        savedWhileOpen = shownWindow(QString::fromLatin1(dialogName)) != nullptr;
        return 0;
    }

    Settings settings;
    int saves = 0;
    bool savedWhileOpen = false;
    // Read at the moment of a save and not when the boxes are built, so a derived fixture can name
    // another dialog in its SetUp.
    const char* dialogName = "serverPrompt";
    // Declared after the settings, the counter and the name that it works with, so that they are
    // built before it and destroyed after it.
    AccountDialogBoxes boxes{settings, [this] { return saveInto(dialogName); }, [this] { return &main; }};
};

// Runs the prompt once for each row, with the saved name, the typed text and the way out varied.
// The result is 1 when the name was accepted and 2 otherwise, and the stored name, the number of
// saves and the moment of the save must all agree with it.
TEST_F(AccountDialogsTest, TheServerPromptStoresTheTrimmedNameOnlyOnOk) {
    struct Case {
        const char* name;
        const char16_t* saved;
        const char16_t* typed;  ///< null: left as it opened
        bool okEnabled;
        Way way;
        int result;
        const char16_t* stored;
    };
    const Case cases[] = {
        {"the saved server as it is", u"jabber.example", nullptr, true, Way::Ok, 1, u"jabber.example"},
        {"trimmed", u"jabber.example", u"  other.example ", true, Way::Enter, 1, u"other.example"},
        {"nothing saved: OK starts off", u"", nullptr, false, Way::Cancel, 2, u""},
        {"spaces only keep OK off", u"jabber.example", u"   ", false, Way::Enter, 2, u"jabber.example"},
        {"cancel", u"jabber.example", u"other.example", true, Way::Cancel, 2, u"jabber.example"},
        {"esc", u"jabber.example", u"other.example", true, Way::Esc, 2, u"jabber.example"},
        {"close box", u"jabber.example", u"other.example", true, Way::CloseBox, 2, u"jabber.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row sets its own starting point, since an accepted row leaves its name in the
        // settings and its save in the counter.
        settings.registrationDomain = c.saved;
        saves = 0;
        savedWhileOpen = false;
        // The steps are handed over before the prompt is opened: askServerName returns only when
        // the prompt has ended, so they have to run while it is up.
        whenRunning([&] {
            QWidget* dialog = shownWindow(QStringLiteral("serverPrompt"));
            // A failed ASSERT returns from this lambda alone; the test body goes on after it.
            ASSERT_NE(dialog, nullptr);
            auto* edit = control<QLineEdit>(dialog, 1036);
            EXPECT_EQ(edit->text(), toQString(String(c.saved)));
            if (c.typed != nullptr) {
                // Selecting everything first makes the typed keys replace the saved name instead
                // of adding to it.
                edit->selectAll();
                QTest::keyClicks(edit, toQString(String(c.typed)));
            }
            EXPECT_EQ(control<QPushButton>(dialog, 1)->isEnabled(), c.okEnabled);
            leave(dialog, edit, c.way);
            if (c.result == 2 && !c.okEnabled) {
                // Enter did nothing: the prompt is still open.
                ASSERT_NE(shownWindow(QStringLiteral("serverPrompt")), nullptr);
                leave(dialog, edit, Way::Cancel);
            }
        });
        EXPECT_EQ(boxes.askServerName(u"Which server?", u"Register new account"), c.result);
        EXPECT_EQ(settings.registrationDomain, String(c.stored));
        // Accepting saves once even when the name is unchanged, as in the first row; the other
        // ways out do not save at all.
        EXPECT_EQ(saves, c.result == 1 ? 1 : 0);
        EXPECT_EQ(savedWhileOpen, c.result == 1) << "saved before the prompt closes";
        EXPECT_EQ(shownWindow(QStringLiteral("serverPrompt")), nullptr);
        EXPECT_TRUE(main.isEnabled());
    }
}

// The title and the prompt come from the caller, so both flows share one dialog and one set of
// controls. Each is photographed and then closed by its close box, which gives 2, the same result
// as Cancel.
TEST_F(AccountDialogsTest, TheServerPromptShowsEachFlowsTitleAndPrompt) {
    struct Case {
        const char16_t* prompt;
        const char16_t* title;
        const char* picture;
    };
    const Case cases[] = {
        {u"Please enter the name of the server you wish to register with:", u"Register new account",
         "server_prompt_registration"},
        {u"Please enter the name of the server where you are registered:", u"Password recovery",
         "server_prompt_recovery"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        whenRunning([&] {
            QWidget* dialog = shownWindow(QStringLiteral("serverPrompt"));
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), toQString(String(c.title)));
            EXPECT_EQ(control<QLabel>(dialog, 1032)->text(), toQString(String(c.prompt)));
            EXPECT_EQ(control<QPushButton>(dialog, 1)->text(), QStringLiteral("Next >>"));
            EXPECT_FALSE(dialogtest::exposedPicture(dialog, QString::fromLatin1(c.picture)).isNull());
            // Closing the window types nothing, so no edit is needed.
            leave(dialog, nullptr, Way::CloseBox);
        });
        EXPECT_EQ(boxes.askServerName(c.prompt, c.title), 2);
    }
}

/// Clicks the entry of the open popup menu whose index is given, from inside the menu's loop; records the
/// entries' texts first (the menu paints its check marks itself).
class MenuPick {
public:
    // Looks for an open popup every 10 ms. Build it before the menu is opened: the call that opens
    // the menu returns only when the menu has closed, so the timer has to be running by then. The
    // lambda refers to this object, and its connection ends with the timer it owns.
    explicit MenuPick(int index, const char* picture = nullptr) {
        QObject::connect(&poll_, &QTimer::timeout, [this, index, picture] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // No menu is up yet, so the next tick looks again.
            if (menu == nullptr || !menu->isVisible()) {
                return;
            }
            // One object serves one menu. Stopping before the clicks and the picture keeps a later
            // tick from picking again, and leaves the next menu to its own MenuPick.
            poll_.stop();
            for (QAction* action : menu->actions()) {
                entries.push_back(action->text().toStdString());
            }
            if (picture != nullptr) {
                dialogtest::exposedPicture(menu, QString::fromLatin1(picture));
            }
            for (QAction* action : menu->actions()) {
                // The index is matched against the data each action carries and not against its
                // position in the menu.
                if (action->data().toInt() == index) {
                    // The click goes to the menu widget itself, at the middle of the entry in the
                    // menu's own coordinates.
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    return;
                }
            }
            // Nothing carries the index, as with -1: the menu is closed without a choice, so that
            // the call that opened it can return.
            menu->close();
        });
        poll_.start(10);
    }
    std::vector<std::string> entries;

private:
    QTimer poll_;
};

// The link's label holds markup, so it is reduced to the text a user reads before it is compared.
QString visibleText(QLabel* label) {
    return QTextDocumentFragment::fromHtml(label->text()).toPlainText();
}

class ConnectionSettingsTest : public AccountDialogsTest {
protected:
    // Starts from an account that may choose its encryption, with a valid port and a mode from the
    // menu. The base runs first because it prepares the window that the dialog opens over.
    void SetUp() override {
        AccountDialogsTest::SetUp();
        // A save must now look for this dialog, or it would be noted as made with none open.
        dialogName = "connectionSettings";
        settings.account = u"Jabber";
        settings.host = u"xmpp.example";
        settings.port = u"5222";
        settings.encryption = u"tls_always";
    }
};

// Follows one visit to the dialog: the mode it opens with, a choice from the menu, a dismissed
// menu, a new host and OK. The chosen mode is read from the dialog while it is open, and from the
// settings once it has closed.
TEST_F(ConnectionSettingsTest, AJabberAccountChoosesItsEncryptionFromTheLinksMenu) {
    whenRunning([&] {
        auto* dialog = shownWindow<ConnectionSettingsDialog>(QStringLiteral("connectionSettings"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Connection settings"));
        auto* link = control<QLabel>(dialog, 1048);
        EXPECT_TRUE(link->isVisible());
        // The encryption has two labels, 1048 as a link and 1051 as plain text, and the account
        // decides which one shows.
        EXPECT_FALSE(control<QLabel>(dialog, 1051)->isVisible());
        EXPECT_EQ(visibleText(link), QStringLiteral("Encryption: TLS (always)"));
        EXPECT_EQ(control<QLineEdit>(dialog, 1036)->text(), QStringLiteral("xmpp.example"));
        EXPECT_EQ(control<QLineEdit>(dialog, 1049)->text(), QStringLiteral("5222"));
        EXPECT_FALSE(dialogtest::exposedPicture(dialog, QStringLiteral("connection_settings_jabber")).isNull());

        // The check mark is tested on the items the dialog offers, because the texts that MenuPick
        // collects do not include it.
        std::vector<std::string> offered;
        for (const MenuItem& item : dialog->encryptionMenuItems()) {
            offered.push_back(item.text.toUtf8() + (item.checked ? " (checked)" : ""));
        }
        EXPECT_EQ(offered, (std::vector<std::string>{"TLS (if available)", "TLS (always) (checked)", "SSL (always)",
                                                    "Without encryption"}));
        // Index 3 is the fourth entry, Without encryption, as counting starts at 0.
        MenuPick choose(3, "connection_settings_menu");
        // The signal is emitted directly, which opens the menu without having to find the link's
        // place inside the label.
        link->linkActivated(QStringLiteral("#"));
        EXPECT_EQ(choose.entries,
                  (std::vector<std::string>{"TLS (if available)", "TLS (always)", "SSL (always)", "Without encryption"}));
        EXPECT_EQ(visibleText(link), QStringLiteral("Encryption: Without encryption"));
        EXPECT_EQ(dialog->encryption(), String(u"no_encryption"));

        // A dismissed menu changes nothing.
        MenuPick dismiss(-1);
        link->linkActivated(QStringLiteral("#"));
        EXPECT_EQ(dialog->encryption(), String(u"no_encryption"));

        auto* host = control<QLineEdit>(dialog, 1036);
        host->selectAll();
        // The spaces around the name are there for OK to trim: the settings end up with
        // chat.example.
        QTest::keyClicks(host, QStringLiteral("  chat.example "));
        dialog->repaint();
        EXPECT_FALSE(dialogtest::exposedPicture(dialog, QStringLiteral("connection_settings_chosen")).isNull());
        leave(dialog, host, Way::Ok);
    });
    EXPECT_EQ(boxes.editConnectionSettings(), 1);
    EXPECT_EQ(settings.encryption, String(u"no_encryption"));
    EXPECT_EQ(settings.host, String(u"chat.example"));
    // The port was not touched, so it must come through OK as it was.
    EXPECT_EQ(settings.port, String(u"5222"));
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(savedWhileOpen);
}

// For these accounts the mode is fixed, so the link is hidden and the plain label shows it. OK
// stores that mode over whatever was saved before.
TEST_F(ConnectionSettingsTest, AccountsThatAlwaysUseSslShowItPlainAndStoreIt) {
    for (const char16_t* account : {u"Google Talk", u"Quorvalen", u"Register new Quorvalen account"}) {
        SCOPED_TRACE(String(account).toUtf8());
        settings.account = account;
        // Set to a different mode for each account, so that ssl_always after the dialog can only
        // come from this OK.
        settings.encryption = u"tls_if_available";
        whenRunning([&] {
            QWidget* dialog = shownWindow(QStringLiteral("connectionSettings"));
            ASSERT_NE(dialog, nullptr);
            EXPECT_FALSE(control<QLabel>(dialog, 1048)->isVisible());
            auto* label = control<QLabel>(dialog, 1051);
            EXPECT_TRUE(label->isVisible());
            EXPECT_EQ(label->text(), QStringLiteral("Encryption: SSL (always)"));
            if (settings.account == String(u"Google Talk")) {
                dialogtest::exposedPicture(dialog, QStringLiteral("connection_settings_google_talk"));
            }
            leave(dialog, nullptr, Way::Ok);
        });
        EXPECT_EQ(boxes.editConnectionSettings(), 1);
        EXPECT_EQ(settings.encryption, String(u"ssl_always"));
    }
}

// Both the mode and the host are changed in the dialog before it is left, so a value that slipped
// through would show. The whole settings object is compared with a copy taken before the first
// dialog.
TEST_F(ConnectionSettingsTest, EveryOtherWayOutKeepsTheSettings) {
    const Settings before = settings;
    for (const Way way : {Way::Cancel, Way::Esc, Way::CloseBox}) {
        whenRunning([&] {
            auto* dialog = shownWindow<ConnectionSettingsDialog>(QStringLiteral("connectionSettings"));
            ASSERT_NE(dialog, nullptr);
            MenuPick choose(0);
            control<QLabel>(dialog, 1048)->linkActivated(QStringLiteral("#"));
            // The choice has reached the dialog, which makes the unchanged settings afterwards
            // mean something.
            EXPECT_EQ(dialog->encryption(), String(u"tls_if_available"));
            auto* host = control<QLineEdit>(dialog, 1036);
            host->setText(QStringLiteral("other.example"));
            leave(dialog, host, way);
        });
        // This box gives 0 for each of these ways out, where the server prompt gives 2.
        EXPECT_EQ(boxes.editConnectionSettings(), 0);
    }
    EXPECT_TRUE(settings == before);
    EXPECT_EQ(saves, 0);
}

// Spaces around a port are trimmed and an empty one is allowed; otherwise 1 and 65535 are the
// limits, with 0 and 65536 refused just outside them. 000443 is refused although its value lies in
// the range. A refused row has no stored value, since the port from before must stay.
TEST_F(ConnectionSettingsTest, OkWaitsForAPortTheConnectionCanUse) {
    struct Case {
        const char16_t* port;
        bool accepted;
        const char16_t* stored;
    };
    const Case cases[] = {
        {u"", true, u""},           {u"5223", true, u"5223"},     {u" 5223 ", true, u"5223"},
        {u"1", true, u"1"},         {u"65535", true, u"65535"},   {u"0", false, nullptr},
        {u"65536", false, nullptr}, {u"99999", false, nullptr},   {u"-1", false, nullptr},
        {u"52 23", false, nullptr}, {u"http", false, nullptr},    {u"000443", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.port).toUtf8());
        // Put back for each row, because an accepted row stores its port, and a refused one is
        // expected to leave 5222.
        settings.port = u"5222";
        whenRunning([&] {
            QWidget* dialog = shownWindow(QStringLiteral("connectionSettings"));
            ASSERT_NE(dialog, nullptr);
            auto* port = control<QLineEdit>(dialog, 1049);
            port->setText(toQString(String(c.port)));
            EXPECT_EQ(control<QPushButton>(dialog, 1)->isEnabled(), c.accepted);
            // A greyed OK comes with the reason, and only then.
            auto* reason = dialog->findChild<QLabel*>(QStringLiteral("portReason"));
            // The label must exist in both cases, and be visible exactly when the port is refused.
            EXPECT_TRUE(reason != nullptr && reason->isVisible() == !c.accepted);
            EXPECT_TRUE(reason != nullptr &&
                        reason->text() == QStringLiteral("The port is a number from 1 to 65535, or empty."));
            if (String(c.port) == String(u"99999")) {
                EXPECT_FALSE(
                    dialogtest::exposedPicture(dialog, QStringLiteral("connection_settings_bad_port"))
                        .isNull());
            }
            // Enter is tried on every row: with a good port it accepts the dialog, with a bad one
            // it must do nothing.
            leave(dialog, port, Way::Enter);
            if (!c.accepted) {
                ASSERT_NE(shownWindow(QStringLiteral("connectionSettings")), nullptr) << "Enter did nothing";
                // The dialog is still running, and editConnectionSettings would not return without
                // this.
                leave(dialog, port, Way::Cancel);
            }
        });
        EXPECT_EQ(boxes.editConnectionSettings(), c.accepted ? 1 : 0);
        EXPECT_EQ(settings.port, String(c.accepted ? c.stored : u"5222"));
    }
}

// A saved mode that the menu does not know shows no name after the caption. OK then keeps the
// unknown text as it is and does not replace it with a mode from the list.
TEST_F(ConnectionSettingsTest, AModeOutsideTheListShowsTheCaptionAlone) {
    settings.encryption = u"rot13";
    whenRunning([&] {
        QWidget* dialog = shownWindow(QStringLiteral("connectionSettings"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(visibleText(control<QLabel>(dialog, 1048)), QStringLiteral("Encryption:"));
        leave(dialog, nullptr, Way::Ok);
    });
    EXPECT_EQ(boxes.editConnectionSettings(), 1);
    EXPECT_EQ(settings.encryption, String(u"rot13"));
}

}  // namespace

// The change-nick, topic, phone-added and remove-friend dialogs on a private X server: their OK rules, what
// each returns for what was typed, and their pictures.
#include "support/Screenshots.h"
#include "ui/toolkit/DialogTestSupport.h"

#include "ui/dialogs/ContactDialogBoxes.h"
#include "ui/dialogs/ContactTextDialogs.h"
#include "ui/dialogs/RoomTextDialogs.h"

#include "platform/QtText.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>

using namespace quorvalen;
using dialogtest::control;
using dialogtest::shownWindow;
using dialogtest::whenRunning;

namespace {

// The show functions return only after their dialog has ended, so each test hands its step to
// when() first and then makes the call whose result it checks.
class SmallTextDialogsTest : public dialogtest::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The main window must be on screen before a dialog opens over it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    }
    /// Runs step on the dialog of that name once it shows; the step must end it.
    static void when(const char* name, const std::function<void(QWidget*)>& step) {
        // Name and step are copied because the lambda runs after when() has returned. A step may
        // still capture a test's locals by reference, since it runs inside the show call that
        // follows in the same scope.
        whenRunning([name, step] {
            QWidget* dialog = shownWindow(QString::fromLatin1(name));
            // A failed assertion leaves only this lambda, so the step is not run on a null dialog.
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            step(dialog);
        });
    }
    static void shoot(QWidget* dialog, const char* name) {
        // Pending repaints are handled first, so that the picture holds the text just typed.
        QCoreApplication::processEvents();
        EXPECT_FALSE(testsupport::saveScreenshot(dialog, QString::fromUtf8(name)).isNull());
    }
    // Sends real mouse events, so a disabled button ignores the click. Ids 1 and 2 are OK and
    // Cancel in these dialogs.
    static void click(QWidget* dialog, int id) { QTest::mouseClick(control<QPushButton>(dialog, id), Qt::LeftButton); }
};

TEST_F(SmallTextDialogsTest, NickIsTrimmedAndBlanksKeepOkDisabled) {
    struct Case {
        const char* shown;
        const char* typed;  ///< typed after clearing the edit; null: left as shown
        bool okEnabled;
    };
    // Blanks keep OK disabled whether they were prefilled (second row) or typed (third row).
    const Case cases[] = {{"", nullptr, false}, {"   ", nullptr, false}, {"", " ", false}, {"alice", nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        when("changeNickDialog", [&](QWidget* dialog) {
            auto* edit = control<QLineEdit>(dialog, 1042);
            if (c.typed != nullptr) {
                // Without the clear, the typed text would be added to the shown one.
                edit->clear();
                QTest::keyClicks(edit, QString::fromUtf8(c.typed));
            }
            EXPECT_EQ(control<QPushButton>(dialog, 1)->isEnabled(), c.okEnabled);
            // Cancel ends the dialog in every row, also where OK is enabled, so the result below
            // is 0 each time.
            click(dialog, 2);
        });
        EXPECT_EQ(showChangeNickDialog(String(c.shown), &main), 0);
        // After Cancel the text is the one passed in, untrimmed: three blanks come back as three
        // blanks, and the typed blank of the third row is dropped.
        EXPECT_EQ(changeNickDialogText().toUtf8(), c.shown);
    }

    when("changeNickDialog", [](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Change nick"));
        auto* edit = control<QLineEdit>(dialog, 1042);
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("  Alice B  "));
        shoot(dialog, "change_nick_dialog_typed");
        QTest::keyClick(edit, Qt::Key_Return);  // Enter is OK
    });
    EXPECT_EQ(showChangeNickDialog(String(u"alice"), &main), 1);
    // Only the outer blanks are cut on OK; the one inside the nick stays.
    EXPECT_EQ(changeNickDialogText().toUtf8(), "Alice B");
}

TEST_F(SmallTextDialogsTest, TopicComesBackAsTypedWithItsLinesAndSpaces) {
    when("topicDialog", [](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Topic"));
        auto* edit = control<QPlainTextEdit>(dialog, 1042);
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("old topic"));
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("  first line"));
        QTest::keyClick(edit, Qt::Key_Return);  // a new line, not OK
        QTest::keyClicks(edit, QStringLiteral("second line  "));
        // The dialog is still open, so Return went into the text.
        ASSERT_TRUE(dialog->isVisible());
        shoot(dialog, "topic_dialog_two_lines");
        click(dialog, 1);
    });
    EXPECT_EQ(showTopicDialog(String(u"old topic"), &main), 1);
    // Unlike the nick, an accepted topic keeps its outer blanks, and its lines are joined by a
    // single newline.
    EXPECT_EQ(topicDialogText().toUtf8(), "  first line\nsecond line  ");

    when("topicDialog", [](QWidget* dialog) {
        auto* edit = control<QPlainTextEdit>(dialog, 1042);
        edit->clear();
        // Blanks alone count as no topic for the OK button, although the text itself is not
        // trimmed.
        QTest::keyClicks(edit, QStringLiteral("    "));
        EXPECT_FALSE(control<QPushButton>(dialog, 1)->isEnabled());
        click(dialog, 1);  // disabled: nothing
        ASSERT_TRUE(dialog->isVisible());
        dialog->close();
    });
    EXPECT_EQ(showTopicDialog(String(u"kept"), &main), 0);
    // Closing counts as Cancel: the topic passed in comes back, not the four typed blanks.
    EXPECT_EQ(topicDialogText().toUtf8(), "kept");
}

TEST_F(SmallTextDialogsTest, PhoneAddedOffersThePrefilledNameAndReturnsItUntouched) {
    ContactDialogBoxes boxes([this] { return &main; });
    when("phoneAddedDialog", [](QWidget* dialog) {
        EXPECT_EQ(control<QLineEdit>(dialog, 1030)->text(), QStringLiteral("Phone: +15551234"));
        EXPECT_EQ(control<QLabel>(dialog, 1031)->text(), QStringLiteral("Phone: "));
        shoot(dialog, "phone_added_dialog");
        click(dialog, 1);
    });
    // The old value shows that the result replaces the string and is not appended to it.
    String name(u"stale");
    EXPECT_EQ(boxes.phoneAdded(String(u"+15551234"), name), 1);
    EXPECT_EQ(name.toUtf8(), "Phone: +15551234");

    when("phoneAddedDialog", [](QWidget* dialog) {
        QTest::keyClick(control<QLineEdit>(dialog, 1030), Qt::Key_Escape);
    });
    EXPECT_EQ(boxes.phoneAdded(String(u"+1999"), name), 0);
    // Cancel empties the name, which still held the text accepted by the first call.
    EXPECT_TRUE(name.isEmpty());
}

TEST_F(SmallTextDialogsTest, RemoveFriendNamesTheContactAndAnswersEachButton) {
    ContactDialogBoxes boxes([this] { return &main; });
    struct Case {
        const char* name;
        std::function<void(QWidget*)> act;
        // 0 for any way of cancelling, 1 for OK, 2 for OK with the box checked.
        int result;
    };
    const Case cases[] = {
        {"ok", [](QWidget* d) { click(d, 1); }, 1},
        {"ok with the hidden box checked", [](QWidget* d) {
             // The box is not visible, so it is set directly and not clicked.
             control<QCheckBox>(d, 1015)->setChecked(true);
             click(d, 1);
         }, 2},
        {"cancel", [](QWidget* d) { click(d, 2); }, 0},
        {"enter presses the default cancel", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Return); }, 0},
        {"close box", [](QWidget* d) { d->close(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        when("removeFriendDialog", [&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Remove Friend"));
            EXPECT_EQ(control<QLabel>(dialog, 1016)->text(),
                      QStringLiteral("Bob <bob@example.org> will be removed from your friends list."));
            EXPECT_FALSE(control<QCheckBox>(dialog, 1015)->isVisible());
            // Only the first row has result 1, so the picture is taken once.
            if (c.result == 1) {
                shoot(dialog, "remove_friend_dialog");
            }
            c.act(dialog);
        });
        EXPECT_EQ(boxes.removeFriend(String(u"Bob <bob@example.org>")), c.result);
    }
}

}  // namespace

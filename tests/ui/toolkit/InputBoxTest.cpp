/*
 * Drives the modal input box with simulated mouse and keyboard input and checks its return value,
 * its stored text, the rule for its OK button and its layout. inputBox blocks while the box is
 * open, so each test first hands its steps to whenRunning; they run inside the box's loop, find
 * the window by object name and the controls by number, and have to end the box so that the call
 * returns. Checks on the return value, inputBoxResult and the destroyed window follow the call.
 */
#include "ui/toolkit/InputBox.h"

#include "DialogTestSupport.h"

#include "platform/QtText.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <string>

using namespace quorvalen;
using dialogtest::control;
using dialogtest::shownWindow;
using dialogtest::whenRunning;

namespace {

using InputBoxTest = dialogtest::DialogTest;

enum class Action { ClickOk, PressEnter, ClickCancel, PressEsc, CloseBox };

// One way of ending the box: expectedResult is what inputBox returns, expectedText what
// inputBoxResult gives afterwards.
struct EndCase {
    const char* name;
    const char16_t* initial;
    const char16_t* typed;  ///< null: the initial text is left as it is
    Action action;
    int expectedResult;
    const char16_t* expectedText;
};

TEST_F(InputBoxTest, OkTrimsTheEntryAndEveryOtherWayOutKeepsTheInitialText) {
    // Trimming stops at the first character that is not U+0020: "  \tkeep  " becomes "\tkeep", and
    // the no-break spaces around x stay. The three cases that end with 0 type something first, to
    // show that the edit is thrown away and that the initial text comes back with its outer spaces
    // untouched.
    const EndCase cases[] = {
        {"ok trims spaces", u"old", u"  new name   ", Action::ClickOk, 1, u"new name"},
        {"only U+0020 is trimmed", u"old", u" \u00a0x\u00a0 ", Action::ClickOk, 1, u"\u00a0x\u00a0"},
        {"enter is ok", u"  \tkeep  ", nullptr, Action::PressEnter, 1, u"\tkeep"},
        {"cancel", u" initial ", u"typed", Action::ClickCancel, 0, u" initial "},
        {"esc", u" initial ", u"typed", Action::PressEsc, 0, u" initial "},
        {"close box", u"", u"typed", Action::CloseBox, 0, u""},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the steps because it is read again after inputBox returns; a QPointer
        // turns null when its object is destroyed.
        QPointer<InputBox> box;
        // Capturing by reference works because the steps run during the inputBox call below, while
        // c and box are still alive.
        whenRunning([&] {
            box = shownWindow<InputBox>(QStringLiteral("inputBox"));
            ASSERT_NE(box, nullptr);
            auto* edit = control<QLineEdit>(box, 1042);
            EXPECT_EQ(edit->text(), toQString(String(c.initial)));
            if (c.typed != nullptr) {
                // Selecting everything first makes the typed keys replace the initial text instead
                // of being inserted into it.
                edit->selectAll();
                QTest::keyClicks(edit, toQString(String(c.typed)));
            }
            switch (c.action) {
                case Action::ClickOk:
                    QTest::mouseClick(control<QPushButton>(box, 1), Qt::LeftButton);
                    break;
                case Action::PressEnter:
                    QTest::keyClick(edit, Qt::Key_Return);
                    break;
                case Action::ClickCancel:
                    QTest::mouseClick(control<QPushButton>(box, 2), Qt::LeftButton);
                    break;
                case Action::PressEsc:
                    QTest::keyClick(edit, Qt::Key_Escape);
                    break;
                case Action::CloseBox:
                    // QWidget::close takes the same path through the close event as the title
                    // bar's close box.
                    box->close();
                    break;
            }
        });
        // The action above has already happened when this returns, so the stored text may only be
        // read after it.
        EXPECT_EQ(inputBox(String(c.initial), String(u"Rename"), &main), c.expectedResult);
        EXPECT_EQ(inputBoxResult(), String(c.expectedText));
        EXPECT_TRUE(box.isNull());  // destroyed after its run
        EXPECT_TRUE(main.isEnabled());
    }
}

TEST_F(InputBoxTest, OkIsEnabledOnlyForTextThatIsNotBlank) {
    struct Case {
        const char16_t* text;
        bool okEnabled;
    };
    // A tab counts as text here, in line with the trimming, which removes nothing but U+0020.
    const Case cases[] = {{u"", false}, {u"   ", false}, {u" a ", true}, {u"\t", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.text).toUtf8());
        whenRunning([&] {
            auto* box = shownWindow<InputBox>(QStringLiteral("inputBox"));
            ASSERT_NE(box, nullptr);
            auto* ok = control<QPushButton>(box, 1);
            auto* edit = control<QLineEdit>(box, 1042);
            // Checked before any edit, so this covers the state worked out from the initial text
            // alone.
            EXPECT_EQ(ok->isEnabled(), c.okEnabled);
            // The rule follows every change of the text.
            edit->setText(QStringLiteral("  "));
            EXPECT_FALSE(ok->isEnabled());
            // Enter does nothing while OK is disabled: the box is still running below.
            QTest::keyClick(edit, Qt::Key_Return);
            // The cursor stands behind the two spaces, so the text becomes "  x" and OK is
            // enabled; the backspace takes it back to two spaces and OK is disabled again.
            QTest::keyClicks(edit, QStringLiteral("x"));
            EXPECT_TRUE(ok->isEnabled());
            QTest::keyClick(edit, Qt::Key_Backspace);
            EXPECT_FALSE(ok->isEnabled());
            // Cancel is queued as a step of its own, which can run only if the box is still in its
            // loop. The pointer is captured by value because the variable belongs to the outer
            // step, which has finished by then.
            whenRunning([box] { QTest::mouseClick(control<QPushButton>(box, 2), Qt::LeftButton); });
        });
        // A result of 0 also shows that the Enter key above did not accept the text, which would
        // have given 1.
        EXPECT_EQ(inputBox(String(c.text), String(u"Name"), &main), 0);
    }
}

TEST_F(InputBoxTest, OpensCentredOverItsParentWithTheTitleAndTheLanguageTexts) {
    // Owned by main as its parent, so it is not deleted here. Its centre lies near main's top left
    // corner, which lets the check tell centring over the window from centring over the field.
    auto* field = new QLineEdit(&main);
    field->setGeometry(5, 5, 100, 20);
    // A control as the parent: the box is centred over the window it lies in.
    for (QWidget* parent : {&main, static_cast<QWidget*>(field)}) {
        // Both passes measure against main, whichever widget was passed as the parent.
        whenRunning([&] {
            auto* box = shownWindow<InputBox>(QStringLiteral("inputBox"));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Change nick"));
            EXPECT_EQ(control<QPushButton>(box, 1)->text(), QStringLiteral("Ok"));
            EXPECT_EQ(control<QPushButton>(box, 2)->text(), QStringLiteral("Cancel"));
            // Centred before it had a frame: off by at most the frame's width.
            const QPoint offCentre = box->frameGeometry().center() - main.frameGeometry().center();
            EXPECT_LE(std::abs(offCentre.x()), 2);
            EXPECT_LE(std::abs(offCentre.y()), 2);
            // The controls lie inside the box, the edit above the buttons, the buttons side by side.
            const QRect client = box->rect();
            auto* edit = control<QLineEdit>(box, 1042);
            auto* ok = control<QPushButton>(box, 1);
            auto* cancel = control<QPushButton>(box, 2);
            for (QWidget* w :
                 {static_cast<QWidget*>(edit), static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel)}) {
                // geometry() is in the parent's coordinates and rect() in the box's own, so the
                // comparison relies on the controls being direct children of the box.
                EXPECT_TRUE(client.contains(w->geometry())) << w->objectName().toStdString();
            }
            // QRect::bottom() is top + height - 1, so controls that just touch still pass: an edit
            // at 10 with height 20 ends at 29, and a button at 30 is below it. The same goes for
            // right() in the next check.
            EXPECT_LT(edit->geometry().bottom(), ok->geometry().top());
            EXPECT_LT(ok->geometry().right(), cancel->geometry().left());
            // The initial text is selected, so typing replaces it.
            EXPECT_EQ(edit->selectedText(), QStringLiteral("bob"));
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        EXPECT_EQ(inputBox(String(u"bob"), String(u"Change nick"), parent), 0);
    }
}

TEST_F(InputBoxTest, CtrlASelectsTheWholeTextAndTypesNothing) {
    whenRunning([&] {
        auto* box = shownWindow<InputBox>(QStringLiteral("inputBox"));
        ASSERT_NE(box, nullptr);
        auto* edit = control<QLineEdit>(box, 1042);
        for (Qt::KeyboardModifiers chord : {Qt::KeyboardModifiers(Qt::ControlModifier),
                                            Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}) {
            // Moving the cursor drops the selection, both the one the box opens with and the one
            // left by the first chord, so the selection found afterwards must come from the key
            // press.
            edit->setCursorPosition(2);
            EXPECT_FALSE(edit->hasSelectedText());
            QTest::keyClick(edit, Qt::Key_A, chord);
            EXPECT_EQ(edit->text(), QStringLiteral("hello"));
            EXPECT_EQ(edit->selectedText(), QStringLiteral("hello"));
        }
        // Other keys still type.
        edit->setCursorPosition(5);
        // With the cursor behind "hello" and nothing selected, the key appends and gives "helloa";
        // with the text still selected it would have replaced it.
        QTest::keyClick(edit, Qt::Key_A);
        EXPECT_EQ(edit->text(), QStringLiteral("helloa"));
        QTest::mouseClick(control<QPushButton>(box, 1), Qt::LeftButton);
    });
    EXPECT_EQ(inputBox(String(u"hello"), String(u"Edit"), &main), 1);
    EXPECT_EQ(inputBoxResult(), String(u"helloa"));
}

}  // namespace

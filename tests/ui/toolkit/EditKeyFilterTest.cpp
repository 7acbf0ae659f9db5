/*
 * Checks that Ctrl+A, with or without Shift, selects the whole text of Qt's three text edits, and
 * that other chords, other widgets and key releases are left alone. The first test clicks keys on
 * shown widgets that have the filter installed, so the events take their usual way through Qt. The
 * second calls handleKey directly with events built by hand, where true means the key was used up.
 */
#include "ui/toolkit/EditKeyFilter.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <memory>

using namespace quorvalen;

namespace {

TEST(EditKeyFilter, CtrlAAndCtrlShiftASelectAllInEveryKindOfEdit) {
    // The edits share no base class that offers text and selection, so each row brings its own
    // readers. The casts hold only while a row's make and its readers name the same class.
    struct Kind {
        const char* name;
        std::function<QWidget*()> make;
        std::function<QString(QWidget*)> text;
        std::function<QString(QWidget*)> selected;
    };
    const Kind kinds[] = {
        {"line edit", [] { return new QLineEdit(QStringLiteral("one two")); },
         [](QWidget* w) { return static_cast<QLineEdit*>(w)->text(); },
         [](QWidget* w) { return static_cast<QLineEdit*>(w)->selectedText(); }},
        {"plain text edit", [] { return new QPlainTextEdit(QStringLiteral("one two")); },
         [](QWidget* w) { return static_cast<QPlainTextEdit*>(w)->toPlainText(); },
         [](QWidget* w) { return static_cast<QPlainTextEdit*>(w)->textCursor().selectedText(); }},
        {"text edit", [] { return new QTextEdit(QStringLiteral("one two")); },
         [](QWidget* w) { return static_cast<QTextEdit*>(w)->toPlainText(); },
         [](QWidget* w) { return static_cast<QTextEdit*>(w)->textCursor().selectedText(); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<QWidget> edit(kind.make());
        EditKeyFilter::install(edit.get());
        edit->show();
        for (const Qt::KeyboardModifiers chord :
             {Qt::KeyboardModifiers(Qt::ControlModifier),
              Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}) {
            // End drops the selection left by the chord before, so Ctrl+Shift+A has to select by
            // itself and cannot pass on what Ctrl+A did.
            QTest::keyClick(edit.get(), Qt::Key_End);
            EXPECT_TRUE(kind.selected(edit.get()).isEmpty());
            QTest::keyClick(edit.get(), Qt::Key_A, chord);
            // A chord taken for typing would change the text.
            EXPECT_EQ(kind.text(edit.get()), QStringLiteral("one two"));
            EXPECT_EQ(kind.selected(edit.get()), QStringLiteral("one two"));
        }
    }
}

TEST(EditKeyFilter, OtherKeysAndOtherWidgetsAreLeftAlone) {
    QLineEdit edit;
    QLabel label;
    struct Case {
        const char* name;
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // An extra Alt already makes it another chord, and a null target must give false too.
    const Case cases[] = {
        {"plain a", &edit, Qt::Key_A, Qt::NoModifier},
        {"ctrl+alt+a", &edit, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier},
        {"ctrl+b", &edit, Qt::Key_B, Qt::ControlModifier},
        {"not an edit", &label, Qt::Key_A, Qt::ControlModifier},
        {"no widget", nullptr, Qt::Key_A, Qt::ControlModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString());
        EXPECT_FALSE(EditKeyFilter::handleKey(c.target, &press));
    }
    // A view that handles an edit's keys itself hears that the key was used up.
    edit.setText(QStringLiteral("abc"));
    QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    EXPECT_TRUE(EditKeyFilter::handleKey(&edit, &ctrlA));
    EXPECT_EQ(edit.selectedText(), QStringLiteral("abc"));
    // Only the press is used up, not the release of the same chord.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    EXPECT_FALSE(EditKeyFilter::handleKey(&edit, &release));
}

}  // namespace

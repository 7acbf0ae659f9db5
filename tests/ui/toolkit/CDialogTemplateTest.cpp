/*
 * Builds dialog descriptions with create() and addItem(), has createDialog() turn them into Qt
 * dialogs, and checks caption, widgets, ids and tab order. The results are read back through
 * contentOf(), whose direct children stand in item order. Debug output is collected in a list
 * shared by the file, through a sink that is set only around one createDialog() call. create() has
 * to come before addItem(), because it also empties the item list.
 */
#include "ui/toolkit/CDialogTemplate.h"

#include "base/DebugOutput.h"
#include "platform/QtText.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace quorvalen;

namespace {

// The list lives as long as the program because the sink function takes nothing but the text and
// has no other way to reach it. Whoever counts lines must clear it first.
std::vector<std::string>& debugLines() {
    static std::vector<std::string> lines;
    return lines;
}

// Copies the text into a std::string, so the line stays valid after the caller's buffer is gone.
// The text must not be null.
void keepDebugLine(const char* text) {
    debugLines().emplace_back(text);
}

/// The controls of a made dialog, in child order.
std::vector<QWidget*> controlsOf(QDialog* dialog) {
    // Direct children only: Qt builds inner widgets of its own, such as the viewport of a list or
    // text edit, and a recursive search would count them as controls. The dialog must come from
    // createDialog(), since contentOf() gives null for others.
    const QList<QWidget*> children =
        CDialogTemplate::contentOf(dialog)->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    return std::vector<QWidget*>(children.begin(), children.end());
}

TEST(CDialogTemplate, NoItemsGiveADialogWithOnlyItsCaption) {
    CDialogTemplate description;
    EXPECT_TRUE(description.create(String(u"Search the directory")));
    EXPECT_EQ(description.itemCount(), 0);
    // Without a parent widget, the unique_ptr is the only owner of the dialog.
    std::unique_ptr<QDialog> dialog(description.createDialog(nullptr));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Search the directory"));
    ASSERT_NE(CDialogTemplate::contentOf(dialog.get()), nullptr);
    EXPECT_TRUE(controlsOf(dialog.get()).empty());
    // A dialog that createDialog() did not make has no content widget, and null is accepted as
    // well; both give null.
    QDialog other;
    EXPECT_EQ(CDialogTemplate::contentOf(&other), nullptr);
    EXPECT_EQ(CDialogTemplate::contentOf(nullptr), nullptr);
}

TEST(CDialogTemplate, ItemsBecomeControlsInOrderWithTheirIdsAndKinds) {
    // One item as it goes into addItem(), with a check for the widget that should come out.
    struct Case {
        const char16_t* className;
        const char16_t* title;
        uint32_t style;
        int id;
        std::function<bool(QWidget*)> isKind;  ///< null: no control is made
    };
    // The class names come in mixed case on purpose: "EDIT" and "Edit" both give line edits. Pairs
    // of rows show what the style changes: 0x50010080 gives a normal line edit and 0x500100a0 a
    // password one, while 0x40010080 gives one that stays hidden.
    const Case cases[] = {
        {u"Static", u"Fill in <b>all</b> fields", 0x50000000, 702,
         [](QWidget* w) {
             // The title holds tags, so the plain text format matters: with automatic detection
             // QLabel would show bold text instead of the tags.
             auto* label = qobject_cast<QLabel*>(w);
             return label != nullptr && label->textFormat() == Qt::PlainText &&
                    label->text() == QStringLiteral("Fill in <b>all</b> fields");
         }},
        {u"Static", u"", 0x50000010, 101,
         [](QWidget* w) {
             // QLabel derives from QFrame, so the first cast alone would also accept a text label.
             auto* line = qobject_cast<QFrame*>(w);
             return line != nullptr && qobject_cast<QLabel*>(w) == nullptr &&
                    line->frameShape() == QFrame::HLine;
         }},
        {u"BUTTON", u"Remember me", 0x50010003, 102,
         [](QWidget* w) {
             auto* box = qobject_cast<QCheckBox*>(w);
             return box != nullptr && box->text() == QStringLiteral("Remember me") && !box->isChecked();
         }},
        {u"EDIT", u"bob@example.org", 0x50010080, 103,
         [](QWidget* w) {
             auto* edit = qobject_cast<QLineEdit*>(w);
             return edit != nullptr && edit->echoMode() == QLineEdit::Normal &&
                    edit->text() == QStringLiteral("bob@example.org");
         }},
        {u"EDIT", u"a\nb", 0x50010044, 104,
         [](QWidget* w) {
             auto* edit = qobject_cast<QPlainTextEdit*>(w);
             return edit != nullptr && edit->toPlainText() == QStringLiteral("a\nb");
         }},
        {u"Edit", u"secret", 0x500100a0, 105,
         [](QWidget* w) {
             auto* edit = qobject_cast<QLineEdit*>(w);
             return edit != nullptr && edit->echoMode() == QLineEdit::Password;
         }},
        {u"COMBOBOX", u"", 0x50210003, 106,
         [](QWidget* w) {
             auto* combo = qobject_cast<QComboBox*>(w);
             return combo != nullptr && !combo->isEditable();
         }},
        {u"SysListView32", u"", 0x50014001, 107,
         [](QWidget* w) { return qobject_cast<QListWidget*>(w) != nullptr; }},
        {u"RichEdit20W", u"unknown", 0x50010000, 108, nullptr},
        {u"Static", u"", 0x50000010, 944, [](QWidget* w) { return qobject_cast<QFrame*>(w) != nullptr; }},
        {u"Button", u"OK", 0x50000001, 1,
         [](QWidget* w) {
             auto* button = qobject_cast<QPushButton*>(w);
             return button != nullptr && button->isDefault() && button->text() == QStringLiteral("OK");
         }},
        {u"Button", u"Cancel", 0x50000000, 2,
         [](QWidget* w) {
             auto* button = qobject_cast<QPushButton*>(w);
             return button != nullptr && !button->isDefault();
         }},
        {u"EDIT", u"not shown", 0x40010080, 109,
         [](QWidget* w) { return qobject_cast<QLineEdit*>(w) != nullptr && w->isHidden(); }},
    };

    CDialogTemplate description;
    description.create(String(u"Register"));
    for (const Case& c : cases) {
        description.addItem(String(c.className), String(c.title), c.style, 0x200, c.id);
    }
    // Counts descriptions, not widgets: the RichEdit20W row is included although it gives no
    // control.
    EXPECT_EQ(description.itemCount(), static_cast<int>(std::size(cases)));

    debugLines().clear();
    SetDebugOutputSink(keepDebugLine);
    std::unique_ptr<QDialog> dialog(description.createDialog(nullptr));
    // The sink is taken off before the ASSERT below, which would leave the test at once and keep
    // it installed.
    SetDebugOutputSink(nullptr);
    ASSERT_EQ(debugLines().size(), 1u);
    EXPECT_NE(debugLines()[0].find("RichEdit20W"), std::string::npos);

    // Showing the dialog also shows its children, except those hidden explicitly. Only after this
    // does isHidden() tell the hidden last item from the others.
    dialog->show();
    const std::vector<QWidget*> controls = controlsOf(dialog.get());
    std::vector<QString> focusOrder;
    size_t index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A row without a control leaves index alone, so the table and the list of controls stay
        // in step.
        if (!c.isKind) {
            EXPECT_EQ(dialog->findChild<QWidget*>(QString::number(c.id)), nullptr);
            continue;
        }
        ASSERT_LT(index, controls.size());
        QWidget* control = controls[index++];
        EXPECT_EQ(control->objectName(), QString::number(c.id));
        EXPECT_TRUE(c.isKind(control));
        // createDialog() gives the controls no position or size, and showing the dialog does not
        // either.
        EXPECT_EQ(control->geometry(), QRect(0, 0, 0, 0));
        // Labels and lines take no tab focus, so they are left out of the expected order.
        if (control->focusPolicy() & Qt::TabFocus) {
            focusOrder.push_back(control->objectName());
        }
    }
    // No control is left over that the table does not name.
    EXPECT_EQ(index, controls.size());

    // Tab goes through the controls in item order.
    std::vector<QString> chain;
    QWidget* first = dialog->findChild<QWidget*>(focusOrder.front());
    QWidget* w = first;
    // Qt's focus chain is a ring that also holds the dialog and inner widgets, so only names from
    // focusOrder are kept. The size limit ends the walk one entry past the expected count if the
    // ring does not lead back to the first control.
    do {
        if (std::find(focusOrder.begin(), focusOrder.end(), w->objectName()) != focusOrder.end()) {
            chain.push_back(w->objectName());
        }
        w = w->nextInFocusChain();
    } while (w != first && chain.size() <= focusOrder.size());
    EXPECT_EQ(chain, focusOrder);
}

TEST(CDialogTemplate, ALongCaptionIsKeptWhole) {
    // 1999 letters and a different last one make 2000, so even the loss of one character at the
    // end shows.
    const String caption = String::fromUtf8(std::string(1999, 'c') + "!");
    CDialogTemplate description;
    description.create(caption);
    description.addItem(String(u"Static"), String(u"label"), 0x50000000, 0, 700);
    std::unique_ptr<QDialog> dialog(description.createDialog(nullptr));
    EXPECT_EQ(dialog->windowTitle().size(), 2000);
    EXPECT_EQ(fromQString(dialog->windowTitle()), caption);
    EXPECT_EQ(controlsOf(dialog.get()).size(), 1u);
    // A new description starts over.
    description.create(String(u"Next"));
    EXPECT_EQ(description.itemCount(), 0);
}

}  // namespace

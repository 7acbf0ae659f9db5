// The search box: what it reports to its owner for typing, Esc, Enter and the clear button, and when its
// edit is on view.
#include "support/QtWait.h"
#include "support/Screenshots.h"
#include "support/StringPrinter.h"

#include "app/SearchPanelListener.h"
#include "platform/QtText.h"
#include "ui/toolkit/Button.h"
#include "ui/views/SearchPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

// Turns each callback into a string in order of arrival, so one comparison of the list checks
// which reports came, how many and in what order.
class SearchRecorder : public SearchPanelListener {
public:
    void onSearchTextChanged(SearchPanelView* panel) override {
        // The text is read back from the panel during the callback, so "changed:" with nothing
        // after it shows that the box was already empty when its owner was told.
        events.push_back("changed:" + panel->text().toUtf8());
    }
    void onSearchCleared(SearchPanelView*) override { events.push_back("cleared"); }
    void onSearchEnter(SearchPanelView*) override { events.push_back("enter"); }
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

class SearchPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test destroys its only window, which must not make the application quit while
        // further tests are to run.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        host = std::make_unique<QWidget>();
        host->resize(260, 60);
        panel = new SearchPanel(host.get(), &recorder);
        panel->setGeometry(0, 10, 260, 26);
        panel->show();
        // A second control to move the focus to, so that tests can make the search box lose it.
        other = new QLineEdit(host.get());
        other->setGeometry(0, 40, 100, 20);
        host->show();
        host->activateWindow();
        // Without an active window no widget gets the keyboard focus, and the focus checks of the
        // tests could not come true.
        ASSERT_TRUE(testsupport::waitFor([&] { return QApplication::activeWindow() == host.get(); }));
    }
    void TearDown() override {
        // The picture needs the living panel, so it is taken before the host goes. The flag keeps
        // a picture taken earlier in the test from being replaced under the same name.
        if (!pictured) {
            picture();
        }
        host.reset();
    }
    /// The search box's picture (without the helper edit beside it), named after the test; a test whose
    /// state shows best before its end takes it then.
    void picture() {
        const QString test =
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        EXPECT_FALSE(testsupport::saveScreenshot(panel, QStringLiteral("search_panel_") + test).isNull());
        pictured = true;
    }
    QLineEdit* edit() const { return panel->searchEdit(); }
    void typeIntoBox(const char* text) {
        edit()->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(edit(), QString::fromUtf8(text));
    }
    bool hasClearButton() const {
        for (Button* b : panel->getButtons()) {
            if (b->commandId == SearchPanel::kCommandClear) {
                return true;
            }
        }
        return false;
    }

    // Declared before the host and so destroyed after it, since the panel is given its address as
    // listener.
    SearchRecorder recorder;
    std::unique_ptr<QWidget> host;
    SearchPanel* panel = nullptr;
    QLineEdit* other = nullptr;
    bool pictured = false;
};

// Two spaces, three letters and one space make six keys and six reports: a space counts as a
// change even though the trimmed text stays the same.
TEST_F(SearchPanelTest, TextIsLowerCasedAndTrimmed) {
    typeIntoBox("  Bob ");
    EXPECT_EQ(panel->text(), String(u"bob"));
    EXPECT_EQ(recorder.events.size(), 6u);  // one change a key
}

TEST_F(SearchPanelTest, KeysInTheEditReportAsExpected) {
    struct Case {
        const char* name;
        Qt::Key key;
        Events expected;
        const char* textAfter;
    };
    const std::vector<Case> cases = {
        {"Esc empties the box with one change", Qt::Key_Escape, {"changed:"}, ""},
        {"Enter reports only Enter", Qt::Key_Return, {"enter"}, "al"},
        {"keypad Enter too", Qt::Key_Enter, {"enter"}, "al"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Esc leaves the box empty, so the text is set anew for each row, and whatever that
        // reports is dropped before the key. Esc is expected to give no "cleared", unlike the
        // clear button.
        panel->setText(String(u"al"));
        recorder.events.clear();
        QTest::keyClick(edit(), c.key);
        EXPECT_EQ(recorder.events, c.expected);
        EXPECT_EQ(panel->text(), String::fromUtf8(c.textAfter));
    }
}

TEST_F(SearchPanelTest, ClearButtonEmptiesHidesTheEditAndReportsChangeThenCleared) {
    typeIntoBox("bo");
    ASSERT_TRUE(edit()->isVisible());
    ASSERT_TRUE(hasClearButton());
    recorder.events.clear();
    picture();  // the text and the clear button, before the click
    // Relies on the clear button being the last in the list.
    Button* clear = panel->getButtons().back();
    const QPoint at = clear->rect.toQRect().center();
    // The click goes to the panel, at the centre of the button's rectangle.
    QTest::mouseClick(panel, Qt::LeftButton, {}, at);
    EXPECT_EQ(recorder.events, (Events{"changed:", "cleared"}));
    EXPECT_FALSE(edit()->isVisible());
    EXPECT_FALSE(hasClearButton());
}

TEST_F(SearchPanelTest, EditStaysOnViewAfterFocusLossOnlyWithASearchText) {
    // Idle: the edit shows itself when it takes the focus, with the clear button.
    EXPECT_FALSE(edit()->isVisible());
    typeIntoBox("x");
    EXPECT_TRUE(edit()->isVisible());
    other->setFocus(Qt::OtherFocusReason);
    // The focus must really have moved first; otherwise the next check would pass without testing
    // the loss.
    ASSERT_TRUE(testsupport::waitFor([&] { return other->hasFocus(); }));
    EXPECT_TRUE(edit()->isVisible());
    EXPECT_TRUE(hasClearButton());
    picture();  // the text stays on view beside another focused control

    panel->setText(String());
    // The focus already sits in the other edit, so it is brought back once more to make the
    // emptied box lose it again.
    edit()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(testsupport::waitFor([&] { return edit()->hasFocus(); }));
    other->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(testsupport::waitFor([&] { return !edit()->isVisible(); }));
    EXPECT_FALSE(hasClearButton());
}

TEST_F(SearchPanelTest, ClickIntoTheIdleBoxFocusesTheEdit) {
    // The middle of the 260 by 26 panel, (130, 13).
    const QPoint inside(panel->width() / 2, panel->height() / 2);
    QTest::mouseClick(panel, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(edit()->isVisible());
    EXPECT_TRUE(testsupport::waitFor([&] { return edit()->hasFocus(); }));
}

}  // namespace
}  // namespace quorvalen

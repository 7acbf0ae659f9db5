// The smiley picker on Qt's offscreen platform: grid sizes, choosing by press and release in one cell, the
// hint and the pointer leaving, the empty set and the flipped balloon.
#include "support/QtWait.h"
#include "support/Screenshots.h"

#include "data/ImageTable.h"
#include "data/SmileySetFolder.h"
#include "data/SmileyTable.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/ManualTimerSource.h"
#include "ui/views/SmilesView.h"
#include "ui/views/SmilesViewListener.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>

#include <set>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

class ChoiceRecorder : public SmilesViewListener {
public:
    void onSmileSelected(SmilesView* /*picker*/, int index, const String& code) override {
        choices.push_back(std::to_string(index) + " " + code.toUtf8());
    }
    std::vector<std::string> choices;
};

/// Columns and rows of the picker's cells.
std::pair<int, int> gridOf(const SmilesView& picker) {
    std::set<int> xs;
    std::set<int> ys;
    for (const Button& cell : picker.cells()) {
        xs.insert(cell.rect.left);
        ys.insert(cell.rect.top);
    }
    return {static_cast<int>(xs.size()), static_cast<int>(ys.size())};
}

QPoint centreOf(const Button& cell) {
    return cell.rect.toQRect().center();
}

/// The pointer, with no button held, moved over the point of the picker: the cursor goes there (the leave
/// check reads it) and the move is handed to the picker itself. QTest would only move the offscreen
/// platform's cursor, and after earlier tests' windows that platform does not always find the popup under it.
void hoverAt(SmilesView& view, const QPoint& point) {
    QCursor::setPos(view.mapToGlobal(point));
    QMouseEvent move(QEvent::MouseMove, point, view.mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
}

/// A picker over a set of n smileys, measured and shown as its chat view shows it.
class Picker {
public:
    explicit Picker(int n, ChoiceRecorder* listener = nullptr)
        : folder(SmileySetFolder::numberedCodes(n)),
          source(new ManualTimerSource),
          timers(std::unique_ptr<TimerSource>(source)),
          view(nullptr, listener, timers, smileys, ImageTable::instance()) {}

    /// The picker's picture named after the test, unless the test took its own when its state showed: the
    /// end would show the same cells again.
    ~Picker() {
        if (pictured) {
            return;
        }
        const QString test =
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        testsupport::saveScreenshot(&view, QStringLiteral("smiles_view_") + test);
    }

    /// The picture of the state the test stands in now, in place of the one at its end.
    void picture(const QString& name) {
        EXPECT_FALSE(testsupport::saveScreenshot(&view, name).isNull()) << name.toStdString();
        pictured = true;
    }

    void show(const QPoint& at = QPoint(200, 150)) {
        const QSize size = view.measure();
        view.setGeometry(QRect(at, size));
        view.show();
        ASSERT_TRUE(testsupport::waitFor([&] { return view.isVisible() && view.size() == size; }));
        // The pointer starts away from the picker: a test's first move must be a move, wherever an earlier
        // test left the pointer.
        QCursor::setPos(at - QPoint(50, 50));
    }

    SmileySetFolder folder;
    SmileyTable smileys;
    /// The picker's leave timer ticks only when the test moves this clock.
    ManualTimerSource* source;
    CommonTimerRegistry timers;
    SmilesView view;
    bool pictured = false;
};

TEST(SmilesView, GridIsNearlySquareAndSizedByTheCells) {
    struct Case {
        int count, columns, rows;
    };
    for (const Case& c : {Case{30, 6, 5}, Case{36, 6, 6}, Case{37, 7, 6}, Case{9, 3, 3}, Case{1, 1, 1}}) {
        Picker picker(c.count);
        const QSize size = picker.view.measure();
        // Cells are the set's 16 pixels and 4 of padding on each side.
        EXPECT_EQ(size, QSize(5 + c.columns * 24 + 5, 15 + c.rows * 24 + 5 + FontRef::get(9).height() + 5))
            << c.count;
        EXPECT_EQ(gridOf(picker.view), std::make_pair(c.columns, c.rows)) << c.count;
        picker.show();
        // Laid out in the window it was measured for, the grid is the same.
        EXPECT_EQ(gridOf(picker.view), std::make_pair(c.columns, c.rows)) << c.count;
        EXPECT_EQ(static_cast<int>(picker.view.cells().size()), c.count);
        EXPECT_EQ(picker.view.cells().back().commandId, SmilesView::kFirstCell + c.count - 1);
        if (c.count == 37) {
            testsupport::saveScreenshot(&picker.view, QStringLiteral("smiles_view_37"));
        }
    }
}

TEST(SmilesView, PressAndReleaseInOneCellChoosesItAndClosesThePicker) {
    ChoiceRecorder listener;
    Picker picker(30, &listener);
    picker.show();
    const std::vector<Button>& cells = picker.view.cells();

    QTest::mousePress(&picker.view, Qt::LeftButton, Qt::NoModifier, centreOf(cells[3]));
    QTest::mouseMove(&picker.view, centreOf(cells[4]));
    ASSERT_EQ(picker.view.cells()[4].state, Button::StateHover);
    QTest::mouseRelease(&picker.view, Qt::LeftButton, Qt::NoModifier, centreOf(cells[4]));
    EXPECT_TRUE(listener.choices.empty());
    EXPECT_TRUE(picker.view.isVisible());

    hoverAt(picker.view, centreOf(cells[7]));
    EXPECT_EQ(picker.view.hint(), String(u":s7:"));
    QTest::mousePress(&picker.view, Qt::LeftButton, Qt::NoModifier, centreOf(cells[7]));
    EXPECT_EQ(picker.view.cells()[7].state, Button::StatePressed);
    picker.picture(QStringLiteral("smiles_view_pressed"));
    QTest::mouseRelease(&picker.view, Qt::LeftButton, Qt::NoModifier, centreOf(cells[7]));
    EXPECT_EQ(listener.choices, std::vector<std::string>{"7 :s7:"});
    EXPECT_FALSE(picker.view.isVisible());
}

TEST(SmilesView, PointerLeavingClearsTheHintWithinATimerTick) {
    Picker picker(9);
    picker.show();
    const QPoint inside = centreOf(picker.view.cells()[4]);
    hoverAt(picker.view, inside);
    ASSERT_EQ(picker.view.hint(), String(u":s4:"));
    ASSERT_TRUE(picker.view.isTracking());
    ASSERT_EQ(picker.view.cells()[4].state, Button::StateHover);

    QCursor::setPos(picker.view.mapToGlobal(QPoint(-50, -50)));
    picker.source->advance(SmilesView::kLeaveInterval - 1);
    EXPECT_EQ(picker.view.hint(), String(u":s4:")) << "no tick yet";
    picker.source->advance(1);
    EXPECT_TRUE(picker.view.hint().isEmpty());
    EXPECT_FALSE(picker.view.isTracking());
    EXPECT_EQ(picker.view.cells()[4].state, Button::StateNormal);
}

TEST(SmilesView, AnEmptySetGivesAnEmptyPickerThatChoosesNothing) {
    ChoiceRecorder listener;
    Picker picker(0, &listener);
    const QSize size = picker.view.measure();
    EXPECT_EQ(size, QSize(10, 15 + 5 + FontRef::get(9).height() + 5));
    picker.show();
    EXPECT_TRUE(picker.view.cells().empty());
    QTest::mouseClick(&picker.view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
    // A window too narrow for one column still lays out.
    picker.view.resize(2, 40);
    QApplication::processEvents();
    EXPECT_TRUE(listener.choices.empty());
    EXPECT_TRUE(picker.view.hint().isEmpty());
}

TEST(SmilesView, OpeningAboveFlipsTheBalloonAndMovesTheHintLineUp) {
    Picker picker(9);
    picker.show();
    const int below = picker.view.hintRect().bottom();
    EXPECT_EQ(below, picker.view.height() - 5 - 1);
    picker.view.setOrientation(false);
    EXPECT_FALSE(picker.view.pointsUp());
    EXPECT_EQ(picker.view.hintRect().bottom(), picker.view.height() - 15 - 1);
    QApplication::processEvents();
    picker.picture(QStringLiteral("smiles_view_above"));

    // A click elsewhere closes the picker.
    QTest::mouseClick(&picker.view, Qt::LeftButton, Qt::NoModifier, QPoint(-20, picker.view.height() + 20));
    EXPECT_TRUE(testsupport::waitFor([&] { return !picker.view.isVisible(); }));
}

}  // namespace
}  // namespace quorvalen

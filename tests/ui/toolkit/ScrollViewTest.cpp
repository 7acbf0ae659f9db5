#include "support/EventLoopSupport.h"

#include "ui/toolkit/DrawableItem.h"
#include "ui/toolkit/RecordingItem.h"
#include "ui/toolkit/ScrollView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <memory>
#include <string>
#include <vector>

using namespace quorvalen;

namespace {

using Events = std::vector<std::string>;

/// Row tops: 0 30 80 120 180 200 245 280 335 360, total 400; in a 100-pixel viewport the last position is
/// 300.
const std::vector<int> kHeights = {30, 50, 40, 60, 20, 45, 35, 55, 25, 40};
constexpr int kViewHeight = 100;

/// A list of the rows above in a 300 x 100 view, shown on the offscreen screen and laid out.
class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<ScrollView>(nullptr, &listener);
        view->resize(300, kViewHeight);
        view->show();
        for (int i = 0; i < static_cast<int>(kHeights.size()); ++i) {
            view->addItem(new RecordingItem(i, kHeights[static_cast<std::size_t>(i)], &log), false);
        }
        view->relayout();
        listener.events.clear();
    }
    void TearDown() override { view.reset(); }

    QWidget* viewport() const { return view->viewport(); }
    QScrollBar* bar() const { return view->verticalScrollBar(); }
    RecordingItem* row(int index) const { return static_cast<RecordingItem*>(view->itemAt(index)); }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton) {
        const bool down = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
        const Qt::MouseButtons held = down ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent event(type, at, viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport(), &event);
    }
    void move(QPoint at) { mouse(QEvent::MouseMove, at); }
    void click(QPoint press, QPoint release) {
        move(press);
        mouse(QEvent::MouseButtonPress, press, Qt::LeftButton);
        move(release);
        mouse(QEvent::MouseButtonRelease, release, Qt::LeftButton);
    }
    void leave() {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(viewport(), &event);
    }
    void key(int code) {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    void wheel(int delta, QPoint at = QPoint(20, 10)) {
        QWheelEvent event(at, viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport(), &event);
    }
    /// The viewport point of a row's button (viewport y = content y - scroll position).
    QPoint buttonPoint(int index, int button) const {
        return RecordingItem::buttonRect(button).center() +
               QPoint(0, view->heightOfFirst(index) - view->scrollPosition());
    }

    RowLog log;
    RecordingListener listener;
    std::unique_ptr<ScrollView> view;
};

TEST_F(ScrollViewTest, RelayoutSizesTheBarAndGivesRowsTheViewportWidth) {
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_EQ(bar()->minimum(), 0);
    EXPECT_EQ(bar()->maximum(), 400 - kViewHeight);
    EXPECT_EQ(bar()->pageStep(), kViewHeight);
    // The bar takes its room before the width is read, so rows are not laid out under it.
    EXPECT_EQ(view->getWidth(), 300 - bar()->width());
    EXPECT_EQ(row(9)->width(), view->getWidth());

    // Rows that fit need no bar and get the whole width.
    view->clear(false, true);
    view->addItem(new RecordingItem(0, 40, &log), false);
    view->addItem(new RecordingItem(1, 60, &log), false);
    view->relayout();
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_EQ(bar()->maximum(), 0);
    EXPECT_EQ(row(1)->width(), 300);

    // A row inserted later is laid out for the stored width at once.
    auto* inserted = new RecordingItem(2, 20, &log);
    view->insertItem(1, inserted, true);
    EXPECT_EQ(inserted->width(), 300);
    EXPECT_EQ(view->itemAt(1), inserted);
    EXPECT_EQ(view->itemAt(3), nullptr);
    EXPECT_EQ(view->itemAt(-1), nullptr);
}

TEST_F(ScrollViewTest, ResizingLaysTheRowsOutAgainWithoutTheOwner) {
    struct Case {
        const char* what;
        QSize size;
        bool bar;
    };
    const Case cases[] = {
        {"narrower, same height", {200, kViewHeight}, true},
        {"wider and taller", {420, 150}, true},
        {"tall enough for every row", {260, 400}, false},
        {"back to a short view", {300, kViewHeight}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->resize(c.size);
        EXPECT_EQ(bar()->isVisible(), c.bar);
        const int width = c.size.width() - (c.bar ? bar()->width() : 0);
        EXPECT_EQ(view->getWidth(), width);
        for (int i = 0; i < view->count(); ++i) {
            EXPECT_EQ(row(i)->width(), width) << "row " << i;
        }
        EXPECT_EQ(bar()->maximum(), std::max(0, 400 - c.size.height()));
        EXPECT_EQ(bar()->pageStep(), c.size.height());
    }
}

TEST_F(ScrollViewTest, IndexAtYAndHeightOfFirst) {
    struct Case {
        int y;
        int index;
    };
    for (const Case& c : std::vector<Case>{{-5, 0},
                                           {0, 0},
                                           {29, 0},
                                           {30, 1},
                                           {79, 1},
                                           {80, 2},
                                           {359, 8},
                                           {360, 9},
                                           {399, 9},
                                           {400, 10},
                                           {5000, 10}}) {
        EXPECT_EQ(view->indexAtY(c.y), c.index) << "y " << c.y;
    }
    EXPECT_EQ(view->heightOfFirst(-1), 0);
    EXPECT_EQ(view->heightOfFirst(0), 0);
    EXPECT_EQ(view->heightOfFirst(3), 120);
    EXPECT_EQ(view->heightOfFirst(10), 400);
    EXPECT_EQ(view->heightOfFirst(50), 400);

    view->clear(false, true);
    EXPECT_EQ(view->indexAtY(50), 0);
    EXPECT_EQ(view->heightOfFirst(5), 0);
}

TEST_F(ScrollViewTest, KeysMoveTheSelectionAndScrollItIntoView) {
    struct Case {
        int selection;
        int position;
        int key;
        int newSelection;
        int newPosition;
    };
    const std::vector<Case> cases = {
        // The first key of a list without selection selects row 0 and scrolls it into view.
        {-1, 0, Qt::Key_Down, 0, 0},
        {-1, 200, Qt::Key_End, 0, 0},
        {-1, 150, Qt::Key_A, 0, 0},
        {0, 0, Qt::Key_Down, 1, 0},
        {0, 0, Qt::Key_Up, 0, 0},
        {3, 0, Qt::Key_Up, 2, 20},  // row 2 (80..120) ends below the window: its bottom comes in
        {9, 300, Qt::Key_Down, 9, 300},
        {2, 0, Qt::Key_End, 9, 300},
        {5, 150, Qt::Key_Home, 0, 0},
        {0, 0, Qt::Key_PageDown, 2, 20},   // row at 0 + 100
        {2, 0, Qt::Key_PageDown, 3, 80},   // row at top(1) + 100 = 130
        {5, 150, Qt::Key_PageUp, 3, 120},  // row at top(6) - 100 = 145; its top comes in
        {1, 0, Qt::Key_PageUp, 0, 0},
        {4, 0, Qt::Key_A, 4, 100},  // any other key keeps the row and brings it into view
        {7, 300, Qt::Key_Up, 6, 245},
    };
    for (const Case& c : cases) {
        view->setSelection(c.selection);
        bar()->setValue(c.position);
        key(c.key);
        EXPECT_EQ(view->selection(), c.newSelection) << "from " << c.selection << " key " << c.key;
        EXPECT_EQ(view->scrollPosition(), c.newPosition) << "from " << c.selection << " key " << c.key;
    }
}

TEST_F(ScrollViewTest, EnterReportsCommandZeroAndAnEmptyListIgnoresKeys) {
    view->setSelection(3);
    listener.events.clear();
    key(Qt::Key_Return);
    EXPECT_EQ(listener.events, (Events{"command 3 0"}));
    EXPECT_EQ(view->selection(), 3);

    // Without a selection Enter reports nothing and selects the first row.
    view->setSelection(-1);
    listener.events.clear();
    key(Qt::Key_Enter);
    EXPECT_EQ(listener.events, (Events{"selection 0"}));

    view->clear(true, true);
    view->setSelection(-1);
    listener.events.clear();
    for (int code : {Qt::Key_Down, Qt::Key_End, Qt::Key_Return, Qt::Key_A}) {
        key(code);
    }
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(view->selection(), -1);
}

TEST_F(ScrollViewTest, ScrollBarActionsAlignPartlyHiddenRows) {
    struct Case {
        int position;
        QAbstractSlider::SliderAction action;
        int newPosition;
    };
    const std::vector<Case> cases = {
        {0, QAbstractSlider::SliderSingleStepAdd, 20},     // row 2 (80..120) shows its bottom
        {20, QAbstractSlider::SliderSingleStepAdd, 80},    // row 3 (120..180) comes in whole
        {300, QAbstractSlider::SliderSingleStepAdd, 300},  // nothing below
        {90, QAbstractSlider::SliderSingleStepSub, 80},    // row 2 cut at the top: aligned
        {80, QAbstractSlider::SliderSingleStepSub, 30},    // row 2 whole: up by row 1's height
        {0, QAbstractSlider::SliderSingleStepSub, 0},
        {0, QAbstractSlider::SliderPageStepAdd, 30},     // row 2 cut at the bottom: row 1 to the top
        {20, QAbstractSlider::SliderPageStepAdd, 120},   // row 3 starts at the bottom edge: to the top
        {200, QAbstractSlider::SliderPageStepSub, 145},  // row 5 at the top ends at the bottom edge
        {150, QAbstractSlider::SliderPageStepSub, 100},  // row 3 cut: the next one, row 4, ends there
        {150, QAbstractSlider::SliderToMinimum, 0},
        {150, QAbstractSlider::SliderToMaximum, 300},
    };
    for (const Case& c : cases) {
        bar()->setValue(c.position);
        bar()->triggerAction(c.action);
        EXPECT_EQ(view->scrollPosition(), c.newPosition) << "from " << c.position << " action " << c.action;
    }
    // Dragging the thumb keeps where it was dragged.
    bar()->setSliderDown(true);
    bar()->setSliderPosition(137);
    bar()->setSliderDown(false);
    EXPECT_EQ(view->scrollPosition(), 137);
}

TEST_F(ScrollViewTest, WheelScrollsByRowsAndAddsUpSmallDeltas) {
    struct Case {
        int position;
        std::vector<int> deltas;
        int newPosition;
    };
    const std::vector<Case> cases = {
        {0, {-120}, 100},    // 3 rows down: row 2 was cut, so rows 2..4 come in (bottom of row 4)
        {0, {-40}, 20},      // 1 row
        {0, {-240}, 235},    // 6 rows: bottom of row 7
        {20, {-120}, 120},   // row 3 starts at the bottom edge: down by rows 4..6
        {200, {120}, 80},    // 3 rows up from the aligned row 5
        {150, {40}, 120},    // row 3 cut at the top: aligned
        {0, {-15, -15}, 0},  // 30 units: not a row yet
        {0, {-15, -15, -15}, 20},
        {0, {-20, 20, -20}, 0},  // a turn drops what the other direction had gathered
        {0, {-100, -20}, 125},   // 2 rows (to 80), then the 20 left and 20 more make a third: row 4 starts
                                 // at the bottom edge, so down by row 5's height
        {0, {0}, 0},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, so no units are left over from the one before.
        SetUp();
        bar()->setValue(c.position);
        for (int delta : c.deltas) {
            wheel(delta);
        }
        EXPECT_EQ(view->scrollPosition(), c.newPosition)
            << "from " << c.position << " first delta " << c.deltas[0];
    }
}

TEST_F(ScrollViewTest, WheelSelectsTheRowUnderThePointerAndWorksOverTheBar) {
    wheel(-120, QPoint(20, 10));
    EXPECT_EQ(view->scrollPosition(), 100);
    EXPECT_EQ(view->selection(), 2);  // content y 110

    // Over the scroll bar the wheel scrolls by rows too, not by the bar's own steps.
    const QPoint onBar(bar()->width() / 2, bar()->height() / 2);
    QWheelEvent event(onBar, bar()->mapToGlobal(onBar), QPoint(), QPoint(0, 40), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(bar(), &event);
    EXPECT_EQ(view->scrollPosition(), 80);
}

TEST_F(ScrollViewTest, ClickOnAButtonReportsItsCommand) {
    // Press and release on the same button, with the list at the top and scrolled.
    click(buttonPoint(1, 0), buttonPoint(1, 0));
    bar()->setValue(150);
    click(buttonPoint(4, 1), buttonPoint(4, 1));
    // A click on the row outside its buttons reports 0.
    click(QPoint(20, 40), QPoint(20, 40));  // content y 190: row 4
    // Press on one button and release on the other of the same row: the row, no button.
    click(buttonPoint(5, 0), buttonPoint(5, 1));
    EXPECT_EQ(view->selection(), 5);
    Events commands;
    for (const std::string& e : listener.events) {
        if (e.rfind("command", 0) == 0) {
            commands.push_back(e);
        }
    }
    EXPECT_EQ(commands, (Events{"command 1 11", "command 4 42", "command 4 0", "command 5 0"}));
}

TEST_F(ScrollViewTest, AClickWithNoMotionBeforeItReportsItsCommand) {
    // The pointer rested where the window came up: press and release alone.
    mouse(QEvent::MouseButtonPress, buttonPoint(1, 1), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, buttonPoint(1, 1), Qt::LeftButton);
    EXPECT_EQ(listener.events, (Events{"selection 1", "command 1 12"}));
}

TEST_F(ScrollViewTest, EachClickOfADoubleClickReportsItsCommand) {
    const QPoint onChat = buttonPoint(2, 1);
    click(onChat, onChat);
    mouse(QEvent::MouseButtonDblClick, onChat, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, onChat, Qt::LeftButton);
    EXPECT_EQ(listener.events, (Events{"selection 2", "command 2 22", "command 2 22"}));
}

TEST_F(ScrollViewTest, PointerIsAHandOverRows) {
    move(QPoint(20, 40));
    EXPECT_EQ(viewport()->cursor().shape(), Qt::PointingHandCursor);
    view->clear(false, true);
    view->addItem(new RecordingItem(0, 40, &log), false);
    view->relayout();
    move(QPoint(20, 60));  // below the last row
    EXPECT_EQ(viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ScrollViewTest, PressOnOneRowAndReleaseOnAnotherReportsNothing) {
    click(buttonPoint(1, 0), buttonPoint(2, 0));
    EXPECT_EQ(view->selection(), 2);
    EXPECT_EQ(listener.events, (Events{"selection 1", "selection 2"}));
    // A press below the last row belongs to no row, even when the release lands on one.
    view->clear(false, true);
    view->addItem(new RecordingItem(0, 40, &log), false);
    view->relayout();
    listener.events.clear();
    move(QPoint(20, 90));
    mouse(QEvent::MouseButtonPress, QPoint(20, 90), Qt::LeftButton);
    move(QPoint(20, 20));
    mouse(QEvent::MouseButtonRelease, QPoint(20, 20), Qt::LeftButton);
    EXPECT_EQ(listener.events, (Events{"selection -1", "selection 0"}));
}

TEST_F(ScrollViewTest, HoverGivesTheRowItsPointAndThePressPoint) {
    bar()->setValue(20);
    const QPoint onCall = buttonPoint(1, 0);  // row 1: content 30..80, viewport 10..60
    move(onCall);
    EXPECT_EQ(row(1)->hovered(), 0);
    ASSERT_FALSE(log.hovers.empty());
    const RowLog::Hover up = log.hovers.back();
    EXPECT_EQ(up.index, 1);
    EXPECT_EQ(QPoint(up.x, up.y), RecordingItem::buttonRect(0).center());
    EXPECT_EQ(QPoint(up.downX, up.downY), QPoint(-1, -1));

    mouse(QEvent::MouseButtonPress, onCall, Qt::LeftButton);
    const RowLog::Hover down = log.hovers.back();
    EXPECT_EQ(QPoint(down.downX, down.downY), RecordingItem::buttonRect(0).center());

    mouse(QEvent::MouseButtonRelease, onCall, Qt::LeftButton);
    const RowLog::Hover released = log.hovers.back();
    EXPECT_EQ(QPoint(released.downX, released.downY), QPoint(-1, -1));
    leave();
    EXPECT_EQ(view->selection(), -1);
}

TEST_F(ScrollViewTest, MenuOpenKeepsTheSelection) {
    move(QPoint(20, 40));  // row 1
    ASSERT_EQ(view->selection(), 1);
    view->setMenuOpen(true);
    move(QPoint(171, 24));  // over row 1's call button
    EXPECT_EQ(row(1)->hovered(), -1);
    leave();
    EXPECT_EQ(view->selection(), 1);

    view->setMenuOpen(false);
    move(QPoint(20, 90));
    EXPECT_EQ(view->selection(), 2);
    leave();
    EXPECT_EQ(view->selection(), -1);
}

TEST_F(ScrollViewTest, RightClickAndSelectionReports) {
    mouse(QEvent::MouseButtonRelease, QPoint(20, 10), Qt::RightButton);  // nothing selected yet
    move(QPoint(20, 10));
    move(QPoint(25, 12));  // the same row: no second report
    mouse(QEvent::MouseButtonRelease, QPoint(25, 12), Qt::RightButton);
    move(QPoint(25, 12));  // the same point again: ignored
    EXPECT_EQ(listener.events, (Events{"selection 0", "right 0"}));
}

TEST_F(ScrollViewTest, PaintDrawsTheVisibleRowsAtTheirPlaces) {
    view->setSelection(4);
    bar()->setValue(150);
    log.draws.clear();
    const QImage picture = viewport()->grab().toImage();
    // Rows 3 (120..180) to 6 (245..280) meet the window 150..250; nothing above or below is drawn.
    std::vector<int> drawn;
    for (const RowLog::Draw& d : log.draws) {
        drawn.push_back(d.index);
        const int top = view->heightOfFirst(d.index) - 150;
        EXPECT_EQ(d.originY, top) << "row " << d.index;
        EXPECT_EQ(d.clip, QRect(0, top, viewport()->width(), kHeights[static_cast<std::size_t>(d.index)]));
        EXPECT_EQ(d.selected, d.index == 4);
    }
    EXPECT_EQ(drawn, (std::vector<int>{3, 4, 5, 6}));
    // The pixels show each row's band where the row is, the selected one in its own colour.
    EXPECT_EQ(picture.pixel(5, 2) & 0xFFFFFF, RecordingItem::bandColour(3));     // content y 152
    EXPECT_EQ(picture.pixel(5, 40) & 0xFFFFFF, RecordingItem::kSelectedColour);  // 190: row 4
    EXPECT_EQ(picture.pixel(5, 60) & 0xFFFFFF, RecordingItem::bandColour(5));    // 210
    EXPECT_EQ(picture.pixel(5, 98) & 0xFFFFFF, RecordingItem::bandColour(6));    // 248
}

TEST_F(ScrollViewTest, ScrollingRepaintsOnlyWhatItUncovers) {
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !log.draws.empty(); }));
    QCoreApplication::processEvents();
    log.draws.clear();
    bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // 0 -> 20: the bottom 20 pixels are new
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !log.draws.empty(); }));
    QCoreApplication::processEvents();
    std::vector<int> drawn;
    for (const RowLog::Draw& d : log.draws) {
        drawn.push_back(d.index);
    }
    EXPECT_EQ(drawn, (std::vector<int>{2}));  // content 100..120 lies in row 2 alone
}

TEST_F(ScrollViewTest, RowsAreDeletedUnlessReleased) {
    std::unique_ptr<DrawableItem> released(view->itemAt(2));
    view->removeItem(2, true, false);  // handed back to the caller
    EXPECT_TRUE(log.destroyed.empty());
    EXPECT_EQ(view->count(), 9);
    EXPECT_EQ(bar()->maximum(), 400 - 40 - kViewHeight);
    view->removeItem(0, true, true);
    view->removeItem(42, true, true);  // outside: ignored
    EXPECT_EQ(log.destroyed, (std::vector<int>{0}));

    // Cleared without deleting, the rows are the caller's again.
    std::vector<std::unique_ptr<DrawableItem>> kept;
    for (int i = 0; i < view->count(); ++i) {
        kept.emplace_back(view->itemAt(i));
    }
    view->clear(true, false);
    EXPECT_EQ(view->count(), 0);
    EXPECT_EQ(log.destroyed, (std::vector<int>{0}));
}

TEST_F(ScrollViewTest, ClearAndTheDestructorDeleteLastFirst) {
    view->removeItem(9, false, true);
    view->clear(true, true);
    EXPECT_EQ(log.destroyed, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
    view->addItem(new RecordingItem(20, 30, &log), true);
    view->addItem(new RecordingItem(21, 30, &log), true);
    view.reset();
    EXPECT_EQ(log.destroyed, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 21, 20}));
}

}  // namespace

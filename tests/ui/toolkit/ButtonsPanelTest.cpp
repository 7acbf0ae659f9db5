// Button rows on Qt's offscreen platform: measuring, the row layout, and clicks, hover and the cursor driven
// through QTest.
#include "data/ImageTable.h"
#include "platform/Image.h"
#include "ui/toolkit/ButtonTestSupport.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/ButtonsPanelListener.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/DrawingTestSupport.h"
#include "ui/toolkit/FontRef.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <functional>
#include <vector>

using namespace quorvalen;

namespace {

// A plain button's width is left padding 10, icon, gap 4, text and right padding 12; each row
// changes one part of that sum or a rule for the height.
TEST(ButtonTest, MeasureTable) {
    const auto icon = solidPicture(16, 16, 0xFF2060C0);
    const auto tall = solidPicture(16, 30, 0xFF2060C0);
    const FontRef bold = defaultBoldFont();
    const String text("Call");
    // Measured with the same bold font that the expected sizes assume, so the table holds whatever
    // font is installed.
    const int tw = bold.width(text);
    const int skin = getImage(5007)->height();
    ASSERT_GT(skin, bold.height());  // the skin, not the text, sets a plain button's height

    struct Case {
        const char* name;
        Button button;
        QSize expected;
    };
    // Starts from a button with text and a 16 x 16 icon and applies the row's change. The button
    // holds a plain pointer to the icon, so both pictures must outlive the table.
    auto make = [&](const std::function<void(Button&)>& change) {
        Button button(1, text, icon.get());
        change(button);
        return button;
    };
    const std::vector<Case> cases = {
        {"icon and text", make([](Button&) {}), {10 + 16 + 4 + tw + 12, skin}},
        {"text only", make([](Button& b) { b.icon = nullptr; }), {10 + tw + 12, skin}},
        {"icon only: no gap, no background",
         make([](Button& b) {
             // Without text the gap of 4 goes too: 10 + 16 + 12 = 38 wide. Without a background
             // the icon alone sets the height, 16.
             b.text = String();
             b.noBackground = true;
         }),
         {10 + 16 + 12, 16}},
        {"nothing: the background's size",
         make([](Button& b) {
             // With no content and no padding, the background picture still gives the button its
             // own width and height.
             b.text = String();
             b.icon = nullptr;
             b.padding = Rect{};
         }),
         {getImage(5007)->width(), skin}},
        {"a tall icon and padding set the height",
         make([&](Button& b) {
             b.icon = tall.get();
             // Left, top, right and bottom padding: the height is 30 + 3 + 5 = 38, more than the
             // background's.
             b.padding = Rect{2, 3, 4, 5};
         }),
         {2 + 16 + 4 + tw + 4, 30 + 3 + 5}},
        {"width cuts a button", make([](Button& b) { b.width = 40; }), {40, skin}},
        {"width above the need changes nothing",
         make([](Button& b) { b.width = 1000; }),
         {10 + 16 + 4 + tw + 12, skin}},
        {"fixed item: its width, no background height",
         make([](Button& b) {
             // For a fixed item the width is taken as it is, while for a plain button it is only
             // an upper limit: 40 cuts it, 1000 does not widen it.
             b.kind = Button::Fixed;
             b.width = 70;
             b.icon = nullptr;
         }),
         {70, bold.height()}},
        {"spring: no width",
         make([](Button& b) {
             // A spring asks for no width of its own; the panel's layout gives it what the row has
             // left.
             b.kind = Button::Spring;
             b.icon = nullptr;
         }),
         {0, bold.height()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.button.measure(), c.expected);
    }
}

TEST(ButtonTest, IconLeftOrRightOfTheTextAndTextCutAtThePadding) {
    const auto icon = solidPicture(16, 16, 0xFF20A040);
    for (const bool right : {false, true}) {
        SCOPED_TRACE(right);
        Button button(1, String("A long text that cannot fit"), icon.get());
        button.noBackground = true;
        button.iconRight = right;
        // Left, top, right, bottom: the button is 100 wide and 30 high, too narrow for the text,
        // so the text has to be cut.
        button.rect = Rect{20, 10, 120, 40};
        QImage picture = blankPicture(160, 60);
        {
            // The inner block ends the painter before the picture's pixels are read.
            QPainter painter(&picture);
            Canvas canvas(painter, picture.rect());
            button.paint(canvas);
        }
        // On the right the icon ends at the right padding, 120 - 12 - 16 = 92; on the left it
        // starts after the left padding, at 30.
        const int iconLeft = right ? 120 - 12 - 16 : 20 + 10;
        // The icon is centred in the height: its top is 10 + (30 - 16) / 2 = 17 and its last row
        // is 32. The two opposite corners and the pixels just beside it show that it is drawn at
        // its own size.
        EXPECT_EQ(picture.pixel(iconLeft, 17), 0xFF20A040u);
        EXPECT_EQ(picture.pixel(iconLeft + 15, 32), 0xFF20A040u);
        EXPECT_NE(picture.pixel(iconLeft - 1, 25), 0xFF20A040u);
        EXPECT_NE(picture.pixel(iconLeft + 16, 25), 0xFF20A040u);
        // The text stays in its own part of the button: between the icon and the right padding, or
        // between the left padding and the icon.
        const QRect textArea = right ? QRect(30, 10, iconLeft - 4 - 30, 30) : QRect(50, 10, 58, 30);
        // The text gets 58 pixels on either side: 50 to 108 with the icon at the left (30 + 16 +
        // 4, and 120 - 12), 30 to 88 with it at the right (92 - 4).
        const QRect iconArea(iconLeft, 17, 16, 16);
        QImage withoutIcon = picture;
        // The icon is painted over, so that only the text is left to be found as ink. The
        // temporary painter ends with the statement, before the picture is read.
        QPainter(&withoutIcon).fillRect(iconArea, Qt::white);
        const QRect ink = inkBounds(withoutIcon);
        // Text that was not drawn at all must fail here and not pass as text that stays inside its
        // area.
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_TRUE(textArea.contains(ink))
            << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    }
}

TEST(ButtonTest, ASpringDrawsItsTextInTheWidthItGotAndAnEmptyOneNothing) {
    // A room's topic fills the free width of its row: it must be seen there.
    for (const char* text : {"The topic of the room", ""}) {
        SCOPED_TRACE(text);
        Button spring(0, String::fromUtf8(text));
        spring.kind = Button::Spring;
        // The rect is set by hand in place of the panel's layout, which is what gives a spring its
        // width.
        spring.rect = Rect{20, 10, 180, 40};
        QImage picture = blankPicture(200, 60);
        {
            QPainter painter(&picture);
            Canvas canvas(painter, picture.rect());
            spring.paint(canvas);
        }
        const QRect ink = inkBounds(picture);
        if (*text == 0) {
            EXPECT_TRUE(ink.isEmpty());
        } else {
            ASSERT_FALSE(ink.isEmpty());
            // The same area as the spring's rect, written as position and size: 160 x 30 from (20,
            // 10).
            EXPECT_TRUE(QRect(20, 10, 160, 30).contains(ink));
        }
    }
}

// The horizontal edges of a button in panel coordinates; the vertical placing has its own test
// below.
struct Placed {
    int left;
    int right;
};

TEST(ButtonsPanelTest, LayoutTable) {
    // The panel is W wide with margins 5 and 5, so the row has W - 10 pixels.
    struct Case {
        const char* name;
        int width;
        std::vector<Button> buttons;
        std::vector<Placed> expected;  // {0, 0}: empty or not moved
    };
    // Items that are not optional take their width first, wherever they stand; optional ones are
    // then admitted from the left until one does not fit. With 100 pixels and 50 taken, an
    // optional 30 makes 80 and stays, the next would make 110 and goes, and so does the 10 after
    // it. Springs share the rest equally: 100 - 50 leaves 25 for each of two. Items that are not
    // optional keep their width even when the row runs past the panel's edge.
    const std::vector<Case> cases = {
        {"two springs share the free width",
         110,
         {fixedItem(20), spring(), fixedItem(30), spring()},
         {{5, 25}, {25, 50}, {50, 80}, {80, 105}}},
        {"an odd free pixel stays unused",
         111,
         {spring(), fixedItem(49), spring()},
         {{5, 31}, {31, 80}, {80, 106}}},
        {"a spring gets nothing in a full row",
         110,
         {fixedItem(40), spring(), fixedItem(60)},
         {{5, 45}, {0, 0}, {45, 105}}},
        {"a spring gets nothing in an overfull row",
         60,
         {fixedItem(40), spring(), fixedItem(60)},
         {{5, 45}, {0, 0}, {45, 105}}},
        {"optional buttons after the first that does not fit are dropped, even one that would fit",
         110,
         {fixedItem(50), fixedItem(30, true), fixedItem(30, true), fixedItem(10, true)},
         {{5, 55}, {55, 85}, {0, 0}, {0, 0}}},
        {"the first optional button too wide drops them all",
         110,
         {fixedItem(60, true), fixedItem(50), fixedItem(10, true)},
         {{0, 0}, {5, 55}, {0, 0}}},
        {"an optional button that exactly fits stays",
         110,
         {fixedItem(50), fixedItem(50, true)},
         {{5, 55}, {55, 105}}},
        {"a spring takes what the dropped buttons left",
         110,
         {fixedItem(50), fixedItem(30, true), spring(), fixedItem(40, true)},
         {{5, 55}, {55, 85}, {85, 105}, {0, 0}}},
        {"everything fits: nothing dropped",
         200,
         {fixedItem(50), fixedItem(30, true), fixedItem(40, true)},
         {{5, 55}, {55, 85}, {85, 125}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonsPanel panel(nullptr, nullptr);
        // The size comes before the buttons, because setButtons() lays the row out in the width
        // the panel has at that moment.
        panel.resize(c.width, 30);
        panel.setButtons(c.buttons);
        const Vector<Button*> placed = panel.getButtons();
        // Dropped buttons stay in the list with an empty rect, so the indexes match those of the
        // table.
        ASSERT_EQ(placed.size(), c.expected.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(placed[i]->rect.left, c.expected[i].left);
            EXPECT_EQ(placed[i]->rect.right, c.expected[i].right);
        }
    }
}

TEST(ButtonsPanelTest, ButtonsCentredBetweenTheMarginsAndRelaidOnResize) {
    ButtonsPanel panel(nullptr, nullptr);
    // Left, top, right, bottom; top and bottom differ, so a layout that mixed them up or centred
    // in the whole height would show.
    panel.margins = Rect{5, 4, 5, 2};
    panel.resize(200, 40);
    Button button(1, String("Go"));
    panel.setButtons({button});
    const Button* placed = panel.getButtons()[0];
    // Read before the next setButtons(), which replaces the panel's copies and with them the
    // button behind this pointer.
    const int h = placed->rect.height();
    // Margins 4 and 2 leave 34 of the 40 pixels; a button 20 high would start at 4 + 14 / 2 = 11.
    EXPECT_EQ(placed->rect.top, 4 + (40 - 2 - 4 - h) / 2);
    Vector<Button> row{fixedItem(20), spring()};
    panel.setButtons(row);
    panel.resize(300, 40);
    // Qt holds back the resize event of a widget that is not shown, so the test sends it itself to
    // have the row laid out again.
    QResizeEvent resize(QSize(300, 40), QSize(200, 40));
    QCoreApplication::sendEvent(&panel, &resize);
    // The spring now reaches the right margin of the wider panel, 300 - 5; in the old width it
    // ended at 195.
    EXPECT_EQ(panel.getButtons()[1]->rect.right, 295);
}

/// Records every click; an optional action runs inside the listener, as an owner's handler would.
class RecordingListener : public ButtonsPanelListener {
public:
    void onButtonClicked(ButtonsPanel* panel, Button* button) override {
        // The command is noted before the action runs, since the action may delete the panel and
        // the button with it.
        clicks.push_back(button->commandId);
        if (action) {
            action(panel);
        }
    }
    std::vector<int> clicks;
    std::function<void(ButtonsPanel*)> action;
};

/// A shown window holding one row: a button with command 5, one with command 0, a disabled one with
/// command 6, a fixed item with command 8, and a button with command 7; 300 x 30 at (0, 0) of the window.
class ButtonRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt drops a move to where it last saw the pointer, which an earlier test may have left over this
        // row's buttons.
        QCursor::setPos(QPoint(150, 600));
        // Wider and higher than the row, so that a point below the panel still lies inside the
        // window.
        window_.setGeometry(200, 200, 320, 60);
        // The window is the Qt parent and deletes the panel, unless a test has deleted it before.
        panel_ = new ButtonsPanel(&window_, &listener_);
        panel_->setGeometry(0, 0, 300, 30);
        panel_->setButtons(row());
        panel_->show();
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    // Tests address buttons by index, not by command: indexes 0 to 4 carry the commands 5, 0, 6, 8
    // and 7. With disableSeven the last one is disabled, for a refresh that takes away the button
    // being held.
    static Vector<Button> row(bool disableSeven = false) {
        Button five(5, String("Five"));
        Button zero(0, String("Zero"));
        Button six(6, String("Six"));
        six.enabled = false;
        Button item = fixedItem(30);
        item.commandId = 8;
        Button seven(7, String("Seven"));
        seven.enabled = !disableSeven;
        return {five, zero, six, item, seven};
    }

    // Points at the panel's own copy and holds only until the next setButtons(), so tests fetch it
    // anew.
    Button* button(int index) const { return panel_->getButtons()[index]; }
    QPoint centre(int index) const {
        const Rect& r = button(index)->rect;
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Both points are in panel coordinates. The release is the last event sent, so a listener may
    // delete the panel during it.
    void click(const QPoint& press, const QPoint& release) {
        QTest::mouseMove(panel_, press);
        QTest::mousePress(panel_, Qt::LeftButton, {}, press);
        QTest::mouseMove(panel_, release);
        QTest::mouseRelease(panel_, Qt::LeftButton, {}, release);
    }

    QWidget window_;
    RecordingListener listener_;
    // Turns null by itself when a listener deletes the panel, which a test below relies on.
    QPointer<ButtonsPanel> panel_;
};

TEST_F(ButtonRowTest, ClickReportedOnlyForPressAndReleaseInTheSameEnabledButton) {
    struct Case {
        const char* name;
        QPoint press;
        QPoint release;
        std::vector<int> clicks;
    };
    const QPoint gap(panel_->width() - 3, 15);  // right margin: no button
    // Button widths depend on the font; this makes sure that the point really lies beside the last
    // button.
    ASSERT_LT(button(4)->rect.right, gap.x());
    const std::vector<Case> cases = {
        {"same button", centre(0), centre(0), {5}},
        {"moved within the button", centre(0) - QPoint(5, 0), centre(0) + QPoint(5, 2), {5}},
        {"command 0 is reported too", centre(1), centre(1), {0}},
        {"pressed on one, released on another", centre(0), centre(4), {}},
        {"pressed beside, released on a button", gap, centre(4), {}},
        {"released outside the row", centre(4), QPoint(150, 50), {}},
        {"disabled button", centre(2), centre(2), {}},
        {"fixed item", centre(3), centre(3), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One listener serves all rows, so the clicks of the row before must go.
        listener_.clicks.clear();
        click(c.press, c.release);
        EXPECT_EQ(listener_.clicks, c.clicks);
    }
}

TEST_F(ButtonRowTest, StatesAndHandCursorFollowThePointer) {
    struct Case {
        const char* name;
        int index;
        int hoverState;
        Qt::CursorShape cursor;
    };
    const Case cases[] = {
        {"clickable button", 0, Button::StateHover, Qt::PointingHandCursor},
        {"command 0: hover colours, no hand", 1, Button::StateHover, Qt::ArrowCursor},
        {"disabled: nothing", 2, Button::StateNormal, Qt::ArrowCursor},
        {"fixed item: nothing", 3, Button::StateNormal, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseMove(panel_, centre(c.index));
        EXPECT_EQ(button(c.index)->state, c.hoverState);
        EXPECT_EQ(panel_->cursor().shape(), c.cursor);
        QTest::mousePress(panel_, Qt::LeftButton, {}, centre(c.index));
        // Only a button that can show hover turns to pressed; the disabled one and the fixed item
        // stay normal under a held mouse button.
        EXPECT_EQ(button(c.index)->state,
                  c.hoverState == Button::StateHover ? Button::StatePressed : c.hoverState);
        // Ends the press, so that the next row does not start with a button still held.
        QTest::mouseRelease(panel_, Qt::LeftButton, {}, centre(c.index));
    }
    // Held and dragged off: the button falls back to normal, and shows pressed again on return.
    QTest::mousePress(panel_, Qt::LeftButton, {}, centre(4));
    QTest::mouseMove(panel_, centre(0));
    EXPECT_EQ(button(4)->state, Button::StateNormal);
    // Hover follows the pointer even while another button is held, and the panel still remembers
    // which one was pressed.
    EXPECT_EQ(button(0)->state, Button::StateHover);
    QTest::mouseMove(panel_, centre(4));
    EXPECT_EQ(button(4)->state, Button::StatePressed);
    QTest::mouseRelease(panel_, Qt::LeftButton, {}, centre(4));
    // Leaving the row clears hover and the hand.
    QTest::mouseMove(panel_, centre(0));
    // Sent by hand, so that the check does not depend on where a real pointer would go.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(panel_, &leave);
    EXPECT_EQ(button(0)->state, Button::StateNormal);
    EXPECT_EQ(panel_->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ButtonRowTest, RefreshWhileHeldKeepsThePressedButtonPressed) {
    QTest::mouseMove(panel_, centre(4));
    QTest::mousePress(panel_, Qt::LeftButton, {}, centre(4));
    // Kept only to compare addresses; after the refresh it must not be followed.
    const Button* before = button(4);
    panel_->setButtons(row());
    ASSERT_NE(button(4), before) << "the row holds new copies";
    // The press is carried over to the new copy of the held button and to no other one.
    EXPECT_EQ(button(4)->state, Button::StatePressed);
    EXPECT_EQ(button(0)->state, Button::StateNormal);
    QTest::mouseRelease(panel_, Qt::LeftButton, {}, centre(4));
    // A press on the old copy and a release on the new one still make one click.
    EXPECT_EQ(listener_.clicks, std::vector<int>{7});

    // A refresh that disables the held button: it loses its press and is not reported.
    listener_.clicks.clear();
    QTest::mousePress(panel_, Qt::LeftButton, {}, centre(4));
    panel_->setButtons(row(true));
    // The press is dropped at the refresh itself, before the mouse button is released.
    EXPECT_EQ(button(4)->state, Button::StateNormal);
    QTest::mouseRelease(panel_, Qt::LeftButton, {}, centre(4));
    EXPECT_TRUE(listener_.clicks.empty());
}

TEST_F(ButtonRowTest, ListenerMayRebuildOrDeleteThePanel) {
    // Rebuilt from inside the click: the clicked button is gone when the listener returns.
    listener_.action = [](ButtonsPanel* panel) { panel->setButtons({Button(9, String("Again"))}); };
    click(centre(0), centre(0));
    // The click is reported once, although the row was replaced during it; the panel must not use
    // the clicked button after the listener returns.
    EXPECT_EQ(listener_.clicks, std::vector<int>{5});
    ASSERT_EQ(panel_->getButtons().size(), 1u);

    // Deleted from inside the click, as a toast closed by its own button.
    listener_.clicks.clear();
    // The first part left a single button, so the full row is put back.
    panel_->setButtons(row());
    // The panel goes while it is still handling the release, so its code must not touch its own
    // members after calling the listener.
    listener_.action = [](ButtonsPanel* panel) { delete panel; };
    click(centre(0), centre(0));
    EXPECT_EQ(listener_.clicks, std::vector<int>{5});
    EXPECT_TRUE(panel_.isNull());
}

TEST(ButtonsPanelColourTest, SystemColourUntilOneIsSet) {
    ButtonsPanel panel(nullptr, nullptr);
    panel.resize(40, 20);
    // Until a colour is set, the getter must name the colour that is really painted.
    const uint32_t system = panel.backgroundColor();
    // The pixel is taken from the middle of the empty panel, and the mask drops its alpha, since
    // the panel's colours are plain 0xRRGGBB values.
    EXPECT_EQ(QColor(panel.grab().toImage().pixel(20, 10)).rgb() & 0xFFFFFF, system);
    panel.setBackgroundColor(0x123456);
    EXPECT_EQ(panel.backgroundColor(), 0x123456u);
    EXPECT_EQ(panel.grab().toImage().pixel(20, 10) & 0xFFFFFF, 0x123456u);
}

}  // namespace

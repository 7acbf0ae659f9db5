// The status panel and the top strip on Qt's offscreen platform: the in-place edit, the status menu's
// press-and-release rule, the hidden spot and the menu button's place, with screenshots of each look.
#include "support/Screenshots.h"
#include "support/StringPrinter.h"

#include "app/TopPanelListener.h"
#include "data/ImageTable.h"
#include "platform/Image.h"
#include "platform/QtText.h"
#include "platform/SystemColors.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/views/StatusPanel.h"
#include "ui/views/TopPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

// Drives the status panel and the top strip with synthetic mouse and key events, then checks what
// reached a listener, where the parts were laid out and which colours were painted. Status panel
// tests hand a whole state to the panel first and read rectangles and click points from it
// afterwards, because the layout follows the state. Listeners turn each callback into a plain
// value, so one comparison of the full list shows both what was reported and that nothing came
// twice. The popup menu is replaced by a function that answers at once, so no test waits on a real
// menu.
class RecordingListener : public StatusPanelListener {
public:
    void onStatusCommand(int value, const String& data) override {
        reports.push_back("command " + std::to_string(value) + " " + data.toUtf8());
    }
    void onStatusMessageEdited(const String& text) override { reports.push_back("edited " + text.toUtf8()); }
    std::vector<std::string> reports;
};

StatusMenuEntry entry(int value, int icon, const char16_t* text, const char16_t* data, bool checked = false) {
    return StatusMenuEntry::make(value, icon, String(text), String(data), checked);
}

/// A 32 x 32 own picture in one colour.
const Image* ownPicture() {
    // Built on the first call and kept for the whole run, because the panel state carries only a
    // pointer to it.
    static const Image picture([] {
        QImage red(32, 32, QImage::Format_ARGB32);
        red.fill(QColor(0xCC, 0x20, 0x20));
        return red;
    }());
    return &picture;
}

/// Signed in as alice, away with a message, the own picture at the right.
StatusPanelState onlineState() {
    StatusPanelState s;
    s.name = u"Alice Liddell";
    s.statusText = u"At lunch";
    // The same icon as the checked Away entry below, which sits at index 1; the separator takes
    // index 2.
    s.icon = 5004;
    s.picture = ownPicture();
    s.menuEnabled = true;
    s.editable = true;
    s.menu = {entry(55120, 5005, u"Online", u"1@At lunch"), entry(55120, 5004, u"Away", u"3@At lunch", true),
              StatusMenuEntry::makeSeparator(), entry(55122, 5003, u"Sign out", u"")};
    return s;
}

/// A main window stand-in holding the panel, shown and active so the edit can take the focus.
class StatusPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(260, 120);
        // The window is the Qt parent and deletes the panel, so the fixture keeps a plain pointer.
        panel = new StatusPanel(&window);
        panel->setGeometry(5, 5, 250, 51);
        panel->setListener(&listener);
        // Stands in for the popup: it keeps a copy of the items offered and returns the index of
        // the one chosen, counting separators, or -1 for a dismissed menu.
        panel->setMenuRunner([this](const Vector<MenuItem>& items, const QPoint&) {
            menus.push_back(items);
            return menuAnswer;
        });
        panel->show();
        window.show();
        window.activateWindow();
        // Keyboard focus needs an active window; without this wait the focus checks on the edit
        // would depend on timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QImage shoot(const char* name) {
        // Paints at once, so the picture shows the state just set and not one still waiting for a
        // paint event.
        panel->repaint();
        return testsupport::saveScreenshot(panel, QString::fromLatin1(name));
    }
    // Both points are read from the current layout, so ask for them after setState.
    QPoint messagePoint() const { return panel->statusFrameRect().toQRect().center(); }
    QPoint arrowPoint() const { return panel->arrowRect().toQRect().center(); }

    QWidget window;
    StatusPanel* panel = nullptr;
    RecordingListener listener;
    std::vector<Vector<MenuItem>> menus;
    int menuAnswer = -1;
};

TEST_F(StatusPanelTest, TheLayoutPlacesIconTextsArrowAndPicture) {
    panel->setState(onlineState());
    const QImage shot = shoot("status_panel_online");
    ASSERT_FALSE(shot.isNull());
    const Image* icon = getImage(5004);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(panel->iconRect().left, 5);
    // The icon starts at 5, so the name begins 5 pixels after the icon's right edge.
    EXPECT_EQ(panel->nameRect().left, icon->width() + 10);
    EXPECT_EQ(panel->statusRect().top, panel->nameRect().bottom + 3);
    EXPECT_FALSE(panel->arrowRect().isEmpty());
    EXPECT_EQ(panel->arrowRect().left, panel->statusFrameRect().right + 3);  // just after the message
    EXPECT_LE(panel->arrowRect().right, panel->width());
    // The picture is centred on the point 22 pixels from the right edge.
    const int top = panel->rightRect().top;
    // A picture 32 high centred in a band of 40 that starts at 5: 4 + 5 gives a top of 9.
    EXPECT_EQ(top, (40 - 32) / 2 + 5);
    // With the panel 250 wide the centre is at x 228, so the picture covers 212 to 243. The two
    // corners checked are inside and 244 is the first column past it. The mask drops the alpha
    // byte.
    EXPECT_EQ(shot.pixel(panel->width() - 22 - 16, top) & 0xFFFFFF, 0xCC2020u);
    EXPECT_EQ(shot.pixel(panel->width() - 22 + 15, top + 31) & 0xFFFFFF, 0xCC2020u);
    EXPECT_NE(shot.pixel(panel->width() - 22 + 16, top) & 0xFFFFFF, 0xCC2020u);
    // The name is drawn in the window-text colour somewhere in its rectangle.
    bool inked = false;
    const QRect name = panel->nameRect().toQRect();
    for (int y = name.top(); y <= name.bottom() && !inked; ++y) {
        for (int x = name.left(); x <= name.right() && !inked; ++x) {
            // One dark pixel is enough, and finding it ends both loops.
            inked = qGray(shot.pixel(x, y)) < 128;
        }
    }
    EXPECT_TRUE(inked);
    // The grey message reads on the window colour: its darkest ink against the panel's background.
    const QRect message = panel->statusRect().toQRect();
    // Smoothed glyph edges are lighter than the text colour, so the darkest pixel is the closest
    // to it. If nothing darker than white is found, ink stays white.
    uint32_t ink = 0xFFFFFF;
    for (int y = message.top(); y <= message.bottom(); ++y) {
        for (int x = message.left(); x <= message.right(); ++x) {
            if (qGray(shot.pixel(x, y)) < qGray(ink)) {
                ink = shot.pixel(x, y) & 0xFFFFFF;
            }
        }
    }
    // Taken from the last corner of the message rectangle, where no glyph is expected; the next
    // check fails if something was drawn there.
    const uint32_t background = shot.pixel(message.right(), message.bottom()) & 0xFFFFFF;
    EXPECT_EQ(background, sysColorRgb(SystemColor::Window));
    EXPECT_GE(contrastRatio(ink, background), 4.5) << std::hex << ink << " on " << background;
}

TEST_F(StatusPanelTest, TheArrowHoldsStillWhileTheCountdownTextChanges) {
    StatusPanelState s;
    s.name = u"alice@example.org";
    s.icon = 5003;
    s.menuEnabled = true;
    s.editable = false;
    s.menu = {entry(55122, 5003, u"Stop connecting", u"")};
    Rect first;
    // The texts differ in length, so an arrow placed by the width of each one would jump as the
    // countdown runs.
    for (const char16_t* text : {u"Reconnecting - 2 min.", u"Reconnecting - 60 sec.", u"Reconnecting - 9 sec.",
                                 u"Reconnecting now", u"Connecting"}) {
        s.statusText = text;
        panel->setState(s);
        ASSERT_FALSE(panel->arrowRect().isEmpty());
        // Only the first pass fills this, since the arrow was just checked not to be empty; later
        // passes compare with it.
        if (first.isEmpty()) {
            first = panel->arrowRect();
        }
        EXPECT_EQ(panel->arrowRect(), first) << String(text).toUtf8();
        EXPECT_LE(panel->arrowRect().right, panel->width());
    }
    shoot("status_panel_countdown");
}

TEST_F(StatusPanelTest, EnterReportsAChangedMessageOnceAndEscRestoresIt) {
    panel->setState(onlineState());
    QLineEdit* edit = panel->statusEdit();

    QTest::mouseClick(panel, Qt::LeftButton, {}, messagePoint());
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("At lunch"));
    // The whole text is selected on opening, which is why the typing further down replaces the old
    // message instead of adding to it.
    EXPECT_EQ(edit->selectedText(), QStringLiteral("At lunch"));
    EXPECT_TRUE(edit->hasFocus());
    shoot("status_panel_editing");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(listener.reports.empty());  // unchanged

    panel->editStatusMessage();
    QTest::keyClicks(edit, QStringLiteral("Back at two"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(listener.reports.empty());
    // Escape also puts the old text back into the hidden edit, so the abandoned words do not
    // linger there.
    EXPECT_EQ(edit->text(), QStringLiteral("At lunch"));

    panel->editStatusMessage();
    QTest::keyClicks(edit, QStringLiteral("Back at two"));
    // Key_Enter is the keypad's key and Key_Return the main one; both must finish the edit.
    QTest::keyClick(edit, Qt::Key_Enter);
    // Hiding the edit also takes its focus away, and losing focus ends an edit too, so a single
    // entry proves that the two paths do not both report.
    EXPECT_EQ(listener.reports, std::vector<std::string>{"edited Back at two"});

    // Losing the focus ends the edit the same way, once.
    listener.reports.clear();
    panel->editStatusMessage();
    QTest::keyClicks(edit, QStringLiteral("Gone"));
    window.setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(listener.reports, std::vector<std::string>{"edited Gone"});
}

TEST_F(StatusPanelTest, NotEditableMeansNoEditAndNoFrame) {
    StatusPanelState s = onlineState();
    s.editable = false;
    s.menuEnabled = false;
    s.separator = true;
    panel->setState(s);
    const QPoint at = messagePoint();
    QTest::mouseMove(panel, at);
    QTest::mouseClick(panel, Qt::LeftButton, {}, at);
    EXPECT_FALSE(panel->statusEdit()->isVisible());
    const QImage shot = shoot("status_panel_not_editable");
    // Kept for the hover check below, which relies on the frame having the same place once the
    // panel is editable.
    const QRect frame = panel->statusFrameRect().toQRect();
    EXPECT_NE(shot.pixel(frame.topLeft()) & 0xFFFFFF, 0xC0C0C0u);
    // The separator runs along the bottom edge.
    EXPECT_EQ(shot.pixel(10, panel->height() - 1) & 0xFFFFFF, 0x969696u);

    s.editable = true;
    panel->setState(s);
    // One pixel aside, so that the pointer really moves and the panel gets a move event in its new
    // state.
    QTest::mouseMove(panel, at + QPoint(1, 0));
    const QImage framed = shoot("status_panel_hover");
    EXPECT_EQ(framed.pixel(frame.topLeft()) & 0xFFFFFF, 0xC0C0C0u);
}

TEST_F(StatusPanelTest, TheMenuOpensOnlyForPressAndReleaseOnTheArrow) {
    panel->setState(onlineState());
    const QPoint arrow = arrowPoint();
    const QPoint elsewhere(panel->width() / 2, 3);

    // Two mismatched pairs: a release on the arrow after a press elsewhere, then a press on the
    // arrow released elsewhere. Neither may open the menu.
    QTest::mousePress(panel, Qt::LeftButton, {}, elsewhere);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, arrow);
    QTest::mousePress(panel, Qt::LeftButton, {}, arrow);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, elsewhere);
    EXPECT_TRUE(menus.empty());

    menuAnswer = 1;
    QTest::mousePress(panel, Qt::LeftButton, {}, arrow);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, arrow);
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].size(), 4u);
    EXPECT_TRUE(menus[0][1].checked);
    EXPECT_TRUE(menus[0][2].separator);
    // Compares pointers: the item must refer to the image table's own picture.
    EXPECT_EQ(menus[0][0].icon, getImage(5005));
    // Answer 1 picks the Away entry, and the report carries that entry's value and data unchanged.
    EXPECT_EQ(listener.reports, std::vector<std::string>{"command 55120 3@At lunch"});

    // Dismissed: nothing reported. Offline: the menu is off and does not open.
    menuAnswer = -1;
    QTest::mouseClick(panel, Qt::LeftButton, {}, arrow);
    EXPECT_EQ(listener.reports.size(), 1u);
    StatusPanelState offline;
    offline.name = u"Sign In";
    offline.statusText = u"Offline";
    offline.icon = 5003;
    offline.separator = true;
    panel->setState(offline);
    QTest::mouseClick(panel, Qt::LeftButton, {}, arrowPoint());
    // The chosen and the dismissed menu make two; the offline click adds none.
    EXPECT_EQ(menus.size(), 2u);
    shoot("status_panel_offline");
}

class RecordingTopListener : public TopPanelListener {
public:
    // The hidden spot and the menu button both arrive here, told apart only by their command id.
    void onTopPanelButton(ButtonsPanel*, const Button& button) override { commands.push_back(button.commandId); }
    std::vector<int> commands;
};

TEST(TopPanelTest, TheHiddenSpotAndTheMenuButtonReportTheirCommands) {
    RecordingTopListener listener;
    QWidget window;
    window.resize(300, 80);
    auto* panel = new TopPanel(&window, &listener);
    panel->setGeometry(3, 0, 260, 60);
    panel->show();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Points on both sides of each edge: x 100 to 114 and y 33 to 50 report, while 99, 115, 32 and
    // 51 do not.
    const std::pair<QPoint, bool> presses[] = {
        {{107, 40}, true}, {{99, 40}, false}, {{100, 33}, true}, {{114, 50}, true},
        {{115, 40}, false}, {{107, 32}, false}, {{107, 51}, false},
    };
    for (const auto& [at, reports] : presses) {
        listener.commands.clear();
        QTest::mouseClick(panel, Qt::LeftButton, {}, at);
        EXPECT_EQ(listener.commands, reports ? std::vector<int>{55405} : std::vector<int>{}) << at.x() << "," << at.y();
    }

    const Image* button = getImage(5154);
    ASSERT_NE(button, nullptr);
    // The button keeps 5 pixels from the right edge, so going from 260 to 400 moves it 140 to the
    // right, and 231 checks that it comes back. The place is read straight after the resize, with
    // no event loop run between.
    for (int width : {260, 400, 231}) {
        panel->resize(width, 60);
        const QRect place = panel->menuPanel()->geometry();
        EXPECT_EQ(place, QRect(width - button->width() - 5, 5, button->width(), button->height())) << width;
    }
    listener.commands.clear();
    // Sent to the button's own child panel, so the point is in that panel's coordinates.
    QTest::mouseClick(panel->menuPanel(), Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
    EXPECT_EQ(listener.commands, std::vector<int>{55100});
    panel->resize(260, 60);
    testsupport::saveScreenshot(panel, QStringLiteral("top_panel"));
}

}  // namespace
}  // namespace quorvalen

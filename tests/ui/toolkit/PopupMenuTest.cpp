// Popup menus, driven with QTest while they are open. Built twice: on Qt's offscreen platform and on a
// private X server, where the menu is a real override-redirect window that grabs the pointer.
#include "support/EventLoopSupport.h"

#include "app/CallOwner.h"
#include "app/CallQueue.h"
#include "platform/Image.h"
#include "platform/SystemColors.h"
#include "ui/toolkit/CommonTimer.h"
#include "ui/toolkit/CommonTimerListener.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/DarkPalette.h"
#include "ui/toolkit/OwnerDrawnMenu.h"
#include "ui/toolkit/PopupMenu.h"
#include "ui/toolkit/QtTimerSource.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace quorvalen;

namespace {

/// A 16 x 16 picture of one colour, for icons whose pixels can be found again.
std::unique_ptr<Image> solidIcon(QRgb colour) {
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(QColor::fromRgb(colour));
    return std::make_unique<Image>(picture);
}

MenuItem entry(const char* text) {
    return MenuItem(0, nullptr, String(text));
}

MenuItem titleEntry(const char* text) {
    MenuItem item = entry(text);
    item.title = true;
    return item;
}

MenuItem disabledEntry(const char* text) {
    MenuItem item = entry(text);
    item.disabled = true;
    return item;
}

QMenu* openMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

/// The menu's action for entry `index`.
QAction* actionOf(QMenu& menu, int index) {
    for (QAction* action : menu.actions()) {
        if (action->data().toInt() == index) {
            return action;
        }
    }
    return nullptr;
}

void clickEntry(QMenu& menu, int index) {
    QAction* action = actionOf(menu, index);
    ASSERT_NE(action, nullptr);
    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(action).center());
}

/// The smallest rectangle of `box` holding pixels whose colour is `rgb`; empty when none is.
QRect pixelsOf(const QImage& picture, const QRect& box, uint32_t rgb) {
    QRect found;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if ((picture.pixel(x, y) & 0xFFFFFF) == rgb) {
                found |= QRect(x, y, 1, 1);
            }
        }
    }
    return found;
}

/// Sum of the three channels: lower is darker.
int darkness(QRgb pixel) {
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel);
}

class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override { palette_ = QApplication::palette(); }
    void TearDown() override {
        QApplication::setPalette(palette_);
        QCoreApplication::removePostedEvents(nullptr);
    }

    /// Shows the menu; once it is up, `whileOpen` runs on it (from inside the menu's loop). A menu left open
    /// is closed after 10 s so that a failing test cannot hang.
    int run(const Vector<MenuItem>& items, bool ownerDraw, bool checkColumn,
            const std::function<void(QMenu&)>& whileOpen, QPoint at = QPoint(300, 200), int flags = 0) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            QMenu* menu = openMenu();
            ASSERT_NE(menu, nullptr) << "no menu open";
            ran = true;
            whileOpen(*menu);
        });
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [] {
            if (QMenu* menu = openMenu()) {
                ADD_FAILURE() << "the menu was still open";
                menu->close();
            }
        });
        safety.start(10000);
        const int result = showPopupMenu(items, at.x(), at.y(), ownerDraw, checkColumn, flags);
        EXPECT_TRUE(ran);
        return result;
    }

private:
    QPalette palette_;
};

TEST_F(PopupMenuTest, AnEmptyListReturnsAtOnceWithoutAMenu) {
    bool loopRan = false;
    QTimer::singleShot(0, [&] { loopRan = true; });
    EXPECT_EQ(showPopupMenu(Vector<MenuItem>(), 100, 100, true, true, 0), -1);
    EXPECT_FALSE(loopRan);  // no menu, so no loop delivered the timer
    EXPECT_EQ(openMenu(), nullptr);
}

TEST_F(PopupMenuTest, ChoosingAnEntryReturnsItsIndex) {
    const Vector<MenuItem> items = {entry("First"), MenuItem::makeSeparator(), entry("Third"),
                                    entry("Fourth")};
    for (bool ownerDraw : {true, false}) {
        EXPECT_EQ(run(items, ownerDraw, false, [](QMenu& menu) { clickEntry(menu, 2); }), 2) << ownerDraw;
        // The keyboard passes over the separator.
        EXPECT_EQ(run(items, ownerDraw, false,
                      [](QMenu& menu) {
                          QTest::keyClick(&menu, Qt::Key_Down);
                          QTest::keyClick(&menu, Qt::Key_Down);
                          QTest::keyClick(&menu, Qt::Key_Return);
                      }),
                  2)
            << ownerDraw;
    }
}

TEST_F(PopupMenuTest, DismissingReturnsMinusOne) {
    const Vector<MenuItem> items = {entry("One"), entry("Two")};
    for (bool ownerDraw : {true, false}) {
        EXPECT_EQ(run(items, ownerDraw, false,
                      [](QMenu& menu) {
                          const QPoint outside(menu.width() + 40, menu.height() + 40);
                          QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, outside);
                      }),
                  -1)
            << ownerDraw;
        EXPECT_EQ(run(items, ownerDraw, false, [](QMenu& menu) { QTest::keyClick(&menu, Qt::Key_Escape); }),
                  -1);
    }
}

TEST_F(PopupMenuTest, AmpersandsMarkShortcutsInPlainMenusOnly) {
    const Vector<MenuItem> items = {entry("Open"), entry("&Save")};
    const auto pressS = [](QMenu& menu) {
        QTest::keyClick(&menu, Qt::Key_S);
        if (menu.isVisible()) {
            QTest::keyClick(&menu, Qt::Key_Escape);
        }
    };
    EXPECT_EQ(run(items, false, false, pressS), 1);
    EXPECT_EQ(run(items, true, false, pressS), -1);
}

TEST_F(PopupMenuTest, QuittingTheProgramClosesTheMenu) {
    EXPECT_EQ(run({entry("One"), entry("Two")}, true, false, [](QMenu&) { QCoreApplication::exit(0); }), -1);
    EXPECT_EQ(openMenu(), nullptr);
    testsupport::clearQuit();
}

TEST_F(PopupMenuTest, TitleAndDisabledRowsCannotBeChosen) {
    const Vector<MenuItem> items = {titleEntry("Status"), disabledEntry("Busy"), entry("Away"), entry("Out")};
    for (bool ownerDraw : {true, false}) {
        std::vector<bool> stillOpen;
        EXPECT_EQ(run(items, ownerDraw, true,
                      [&](QMenu& menu) {
                          clickEntry(menu, 0);
                          clickEntry(menu, 1);
                          stillOpen.push_back(menu.isVisible());
                          // The first entry the keyboard reaches is the first that can be chosen.
                          QTest::keyClick(&menu, Qt::Key_Down);
                          QTest::keyClick(&menu, Qt::Key_Return);
                      }),
                  2)
            << ownerDraw;
        EXPECT_EQ(stillOpen, std::vector<bool>{true}) << ownerDraw;
    }
}

/// Counts the ticks of one timer and notes whether a menu was open at the time.
class TickProbe : public CommonTimerListener {
public:
    void onTimer(int) override { log.push_back(openMenu() != nullptr ? "tick in menu" : "tick"); }
    std::vector<std::string> log;
};

TEST_F(PopupMenuTest, TimersAndQueuedRecordsRunWhileTheMenuIsOpen) {
    CommonTimerRegistry timers(std::make_unique<QtTimerSource>());
    CommonTimer timer(timers);
    TickProbe probe;
    CallQueue queue;
    CallOwner owner;
    std::thread worker;
    QTimer closer;
    const int result = run({entry("One"), entry("Two")}, true, false, [&](QMenu& menu) {
        timer.start(&probe, 7, 20, 0);
        worker = std::thread([&] {
            queue.post(owner.token(), "PopupMenuTest::probe",
                       [&] { probe.log.push_back(openMenu() != nullptr ? "record in menu" : "record"); });
        });
        // Closes the menu once both have been seen; everything runs inside the menu's loop.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (probe.log.size() == 2) {
                menu.close();
            }
        });
        closer.start(5);
    });
    worker.join();
    EXPECT_EQ(result, -1);
    std::sort(probe.log.begin(), probe.log.end());
    EXPECT_EQ(probe.log, (std::vector<std::string>{"record in menu", "tick in menu"}));
}

TEST_F(PopupMenuTest, AlignmentFlagsNameThePointOnTheMenu) {
    struct Case {
        int flags;
        QPoint topLeft;
    };
    const QSize size(100, 50);
    for (const Case& c : std::vector<Case>{{0, {200, 300}},
                                           {MenuAlignRight, {100, 300}},
                                           {MenuAlignCentre, {150, 300}},
                                           {MenuAlignBottom, {200, 250}},
                                           {MenuAlignMiddle, {200, 275}},
                                           {MenuAlignRight | MenuAlignBottom, {100, 250}}}) {
        EXPECT_EQ(popupMenuTopLeft(size, 200, 300, c.flags), c.topLeft) << c.flags;
    }
    // Live: a right-aligned menu ends at the point.
    QRect shown;
    run(
        {entry("Right aligned"), entry("Two")}, true, false,
        [&](QMenu& menu) {
            shown = menu.geometry();
            menu.close();
        },
        QPoint(500, 300), MenuAlignRight);
    EXPECT_EQ(shown.topLeft() + QPoint(shown.width(), 0), QPoint(500, 300));
}

/// The owner-drawn rows as they are painted, under the light and the dark desktop colours.
struct PaletteCase {
    const char* name;
    bool dark;
};

void PrintTo(const PaletteCase& c, std::ostream* os) {
    *os << c.name;
}

class OwnerDrawnPaintTest : public PopupMenuTest, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(OwnerDrawnPaintTest, RowsUseTheMenuColoursAndTheirLayout) {
    if (GetParam().dark) {
        QApplication::setPalette(darkPalette());
    }
    const OwnerDrawnMenu::Colors colours = OwnerDrawnMenu::colors();
    if (GetParam().dark) {
        // The desktop's menu colours: the palette's window, highlight and window-text roles.
        const QPalette dark = darkPalette();
        EXPECT_EQ(colours.background, dark.color(QPalette::Window).rgb() & 0xFFFFFF);
        EXPECT_EQ(colours.highlight, dark.color(QPalette::Highlight).rgb() & 0xFFFFFF);
        EXPECT_EQ(colours.text, dark.color(QPalette::WindowText).rgb() & 0xFFFFFF);
    } else {
        EXPECT_EQ(colours.background, 0xFFFFFFu);
        EXPECT_EQ(colours.highlight, 0xD6D9E7u);
    }
    const std::unique_ptr<Image> icon = solidIcon(0x00A000);
    MenuItem checked(1, icon.get(), "Busy");
    checked.checked = true;
    const Vector<MenuItem> items = {titleEntry("Status"), checked, MenuItem(2, icon.get(), "Away"),
                                    MenuItem::makeSeparator(), disabledEntry("Offline")};
    QImage picture;
    QRect rows[5];
    run(items, true, true, [&](QMenu& menu) {
        menu.setActiveAction(actionOf(menu, 2));
        picture = menu.grab().toImage();
        for (int i = 0; i < 5; ++i) {
            rows[i] = menu.actionGeometry(actionOf(menu, i));
        }
        menu.close();
    });
    ASSERT_FALSE(picture.isNull());
    const int checkWidth = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
    const int textHeight = defaultFont().height();

    // Heights: the tallest of the line, the check mark and the icon plus 2; a separator is 7.
    const int rowHeight =
        std::max({textHeight, QApplication::style()->pixelMetric(QStyle::PM_IndicatorHeight), 18});
    EXPECT_EQ(rows[1].height(), rowHeight);
    EXPECT_EQ(rows[3].height(), 7);
    // The rows fill the menu inside its one-pixel frame.
    EXPECT_EQ(rows[1].left(), 1);
    EXPECT_EQ(rows[1].width(), picture.width() - 2);

    // Fill: the background, the highlight on the active row, the line across the separator.
    const auto at = [&](const QRect& row, int dx, int dy) {
        return picture.pixel(row.x() + dx, row.y() + dy) & 0xFFFFFF;
    };
    EXPECT_EQ(at(rows[1], rows[1].width() - 2, 1), colours.background);
    EXPECT_EQ(at(rows[2], rows[2].width() - 2, 1), colours.highlight);
    EXPECT_EQ(at(rows[3], rows[3].width() / 2, 3), colours.line);
    EXPECT_EQ(at(rows[3], rows[3].width() / 2, 2), colours.background);

    // With a check column the icon starts right of it, centred down the row.
    const QRect iconPixels = pixelsOf(picture, rows[2], 0x00A000);
    EXPECT_EQ(iconPixels, QRect(rows[2].x() + checkWidth, rows[2].y() + (rowHeight - 16) / 2, 16, 16));
    // The check mark is drawn in the text colour inside the check column, only on the checked row.
    EXPECT_FALSE(
        pixelsOf(picture, QRect(rows[1].topLeft(), QSize(checkWidth, rowHeight)), colours.text).isEmpty());
    EXPECT_TRUE(
        pixelsOf(picture, QRect(rows[2].topLeft(), QSize(checkWidth, rowHeight)), colours.highlightText)
            .isEmpty());

    // Labels: the normal one in the text colour from right of the icon column, the title and the disabled
    // one in grey with nothing darker; the title centred.
    const int labelX = rows[1].x() + checkWidth + std::max(checkWidth, 16 + 5);
    const QRect label = pixelsOf(picture, rows[1].adjusted(checkWidth * 2, 0, 0, 0), colours.text);
    ASSERT_FALSE(label.isEmpty());
    EXPECT_GE(label.left(), labelX);
    EXPECT_LE(label.left(), labelX + 2);
    for (int i : {0, 4}) {
        const QRect grey = pixelsOf(picture, rows[i], colours.grayText);
        ASSERT_FALSE(grey.isEmpty()) << "row " << i;
        const int greyness = darkness(colours.grayText);
        const int backgroundDarkness = darkness(colours.background);
        bool inkBeyondGrey = false;
        for (int y = rows[i].top(); y <= rows[i].bottom(); ++y) {
            for (int x = rows[i].left(); x <= rows[i].right(); ++x) {
                const int d = darkness(picture.pixel(x, y));
                // Anti-aliased edges lie between the background and the ink; nothing goes past the grey.
                if (greyness < backgroundDarkness ? d < greyness : d > greyness) {
                    inkBeyondGrey = true;
                }
            }
        }
        EXPECT_FALSE(inkBeyondGrey) << "row " << i;
    }
    const QRect title = pixelsOf(picture, rows[0], colours.grayText);
    const int leftMargin = title.left() - rows[0].left();
    const int rightMargin = rows[0].right() - title.right();
    EXPECT_LE(std::abs(leftMargin - rightMargin), 2) << leftMargin << " " << rightMargin;
}

INSTANTIATE_TEST_SUITE_P(Palettes, OwnerDrawnPaintTest,
                         ::testing::Values(PaletteCase{"light", false}, PaletteCase{"dark", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PopupMenuTest, RowsOfLabelsAndChecksAloneAreAsRoomyAsRowsWithIcons) {
    const std::unique_ptr<Image> icon = solidIcon(0x00A000);
    MenuItem checked = entry("Show offline");
    checked.checked = true;
    struct Case {
        const char* name;
        Vector<MenuItem> items;
        bool checkColumn;
    };
    const Case cases[] = {
        {"checks, as the View menu", {checked, entry("Sort by name")}, true},
        {"labels, as a room's menu", {entry("Owner list"), disabledEntry("Ban list")}, false},
        {"icons, as the status menu", {MenuItem(1, icon.get(), "Busy"), entry("Sign out")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> heights;
        run(c.items, true, c.checkColumn, [&](QMenu& menu) {
            for (int i = 0; i < c.items.count(); ++i) {
                heights.push_back(menu.actionGeometry(actionOf(menu, i)).height());
            }
            menu.close();
        });
        EXPECT_EQ(heights, std::vector<int>(static_cast<size_t>(c.items.count()), 18));
    }
}

TEST_F(PopupMenuTest, WithoutACheckColumnIconsAndMarksShareTheIconColumn) {
    const std::unique_ptr<Image> icon = solidIcon(0x00A000);
    MenuItem checked(1, nullptr, "Checked");
    checked.checked = true;
    const Vector<MenuItem> items = {MenuItem(0, icon.get(), "With icon"), checked};
    QImage picture;
    QRect rows[2];
    run(items, true, false, [&](QMenu& menu) {
        picture = menu.grab().toImage();
        rows[0] = menu.actionGeometry(actionOf(menu, 0));
        rows[1] = menu.actionGeometry(actionOf(menu, 1));
        menu.close();
    });
    const int checkWidth = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
    const int iconColumn = 16 + 5 + 5;
    EXPECT_EQ(pixelsOf(picture, rows[0], 0x00A000).left(), rows[0].x() + 5);
    // The mark sits at the right of the icon column, right of where a check column would be.
    const QRect mark =
        pixelsOf(picture, QRect(rows[1].x(), rows[1].y(), iconColumn, rows[1].height()), 0x000000);
    ASSERT_FALSE(mark.isEmpty());
    EXPECT_GE(mark.left(), rows[1].x() + iconColumn - checkWidth);
}

TEST_F(PopupMenuTest, PlainMenusShowTheirChecks) {
    MenuItem checked = entry("Sound on");
    checked.checked = true;
    std::vector<bool> checks;
    run({entry("Options"), checked}, false, false, [&](QMenu& menu) {
        for (int i = 0; i < 2; ++i) {
            checks.push_back(actionOf(menu, i)->isChecked());
        }
        menu.close();
    });
    EXPECT_EQ(checks, (std::vector<bool>{false, true}));
}

}  // namespace

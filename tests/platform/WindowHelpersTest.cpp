/*
 * Runs the window, colour, drawing and tray helpers on small widgets and images whose expected
 * results can be worked out by hand. Geometry is checked against a fixed test screen, regions by
 * counting pixels, and colours by contrast ratio. The application palette and the tray icon
 * outlive a single test, so the tests that change them put the palette back or remove the icon at
 * their end. Calls with a null widget and no expectation pass simply by returning.
 */
#include "support/QtTestSupport.h"

#include "platform/Image.h"
#include "platform/SystemColors.h"
#include "platform/TrayIcon.h"
#include "platform/WindowHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QWidget>

using namespace quorvalen;

namespace {

// The rectangles of a QRegion do not overlap, so their areas add up to the exact number of pixels
// covered.
int areaOf(const QRegion& region) {
    int area = 0;
    for (const QRect& rect : region) {
        area += rect.width() * rect.height();
    }
    return area;
}

TEST(WindowHelpersTest, CenterWindowCentresAndKeepsInsideTheWorkArea) {
    // The test screen is 800 x 600 at (100, 50), so the work area does not start at the origin.
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(100, 50, 800, 600));
    QWidget owner;
    owner.setGeometry(300, 200, 301, 200);
    owner.show();
    struct Case {
        bool ownerShown;
        QRect ownerRect;
        QSize size;
        QPoint expected;
    };
    // A position is the owner's corner plus half the difference in size, then moved into the work
    // area, which spans x 100 to 900 and y 50 to 650. In the fifth row 700 + (200 - 300) / 2 = 650
    // would end at 950, so x becomes 900 - 300 = 600. In the last row the window cannot fit:
    // across, its right edge wins, 900 - 1000 = -100, while down, the top edge wins and y stays
    // 50.
    const Case cases[] = {
        {false, {}, {200, 100}, {400, 300}},                    // over the screen
        {true, {300, 200, 301, 200}, {200, 100}, {350, 250}},   // (301 - 200) / 2 = 50
        {true, {500, 300, 101, 60}, {200, 100}, {451, 280}},    // (101 - 200) / 2 = -49, toward zero
        {true, {100, 50, 100, 100}, {300, 300}, {100, 50}},     // left and top edges
        {true, {700, 500, 200, 100}, {300, 300}, {600, 350}},   // right and bottom edges
        {true, {300, 200, 301, 200}, {1000, 650}, {-100, 50}},  // larger than the work area
    };
    for (const Case& c : cases) {
        if (c.ownerShown) {
            owner.setGeometry(c.ownerRect);
            owner.show();
        } else {
            // The hidden owner still has the geometry set above, which would give (350, 250); the
            // expected (400, 300) shows that an owner not on screen is ignored.
            owner.hide();
        }
        QWidget window;
        window.resize(c.size);
        centerWindow(&owner, &window);
        EXPECT_EQ(window.frameGeometry().topLeft(), c.expected) << c.ownerRect.x() << "," << c.size.width();
        // Only the position may change; even the window larger than the work area is not shrunk.
        EXPECT_EQ(window.size(), c.size);
    }
    // Without an owner the result is the same as with a hidden one: 100 + (800 - 200) / 2 = 400
    // and 50 + (600 - 100) / 2 = 300.
    QWidget alone;
    alone.resize(200, 100);
    centerWindow(nullptr, &alone);
    EXPECT_EQ(alone.pos(), QPoint(400, 300));
    centerWindow(&owner, nullptr);
}

TEST(WindowHelpersTest, SetClientSizeKeepsTheCorner) {
    QWidget window;
    window.setGeometry(130, 70, 50, 50);
    window.show();
    setClientSize(&window, 321, 123);
    EXPECT_EQ(window.geometry(), QRect(130, 70, 321, 123));
    setClientSize(nullptr, 1, 1);
}

TEST(WindowHelpersTest, FirstFreeRectSkipsEmptyAndOccupiedCandidates) {
    const Vector<QRect> occupied = {QRect(0, 0, 100, 100), QRect(300, 0, 100, 100)};
    struct Case {
        Vector<QRect> candidates;
        bool found;
        QRect expected;
    };
    // Touching is not overlapping: the candidate at x 100 to 299 fits exactly between the occupied
    // columns 0 to 99 and 300 to 399. One shared pixel is enough to refuse: (99, 99) lies in the
    // first occupied rectangle, and a width of 51 from x = 250 reaches column 300. The candidate
    // of width 0 is passed over although it lies in free space.
    const Case cases[] = {
        {{QRect(50, 50, 100, 100), QRect(100, 0, 200, 100)}, true, QRect(100, 0, 200, 100)},
        {{QRect(200, 0, 0, 50), QRect(120, 0, 10, 10)}, true, QRect(120, 0, 10, 10)},
        {{QRect(99, 99, 10, 10), QRect(250, 50, 51, 10)}, false, QRect()},
        {{}, false, QRect()},
    };
    for (const Case& c : cases) {
        // Starts with a recognisable value, so the rows without a match prove that the output is
        // reset to an empty rectangle and not left alone.
        QRect out(1, 2, 3, 4);
        EXPECT_EQ(firstFreeRect(c.candidates, occupied, out), c.found);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(WindowHelpersTest, RegionFromColorKeyCutsOutTheKeyPixels) {
    const uint32_t key = 0xFFFF00FF;
    // ARGB32 stores the alpha byte with each pixel, which the comparison with the full 32-bit key
    // relies on.
    QImage square(2, 2, QImage::Format_ARGB32);
    square.fill(0xFF102030);
    square.setPixel(0, 0, key);
    const Image image(square);
    const std::optional<QRegion> region = regionFromColorKey(&image, key);
    ASSERT_TRUE(region.has_value());
    EXPECT_EQ(areaOf(*region), 3);
    EXPECT_FALSE(region->contains(QPoint(0, 0)));
    EXPECT_TRUE(region->contains(QPoint(1, 0)));
    EXPECT_TRUE(region->contains(QPoint(0, 1)));
    EXPECT_TRUE(region->contains(QPoint(1, 1)));

    // The alpha byte is part of the colour; a picture all in the key colour leaves nothing.
    EXPECT_EQ(areaOf(*regionFromColorKey(&image, 0x00FF00FF)), 4);
    QImage keyed(5, 3, QImage::Format_ARGB32);
    keyed.fill(key);
    const Image all(keyed);
    EXPECT_TRUE(regionFromColorKey(&all, key)->isEmpty());
    // No picture gives no region at all, unlike a picture wholly in the key colour, which gives an
    // empty one.
    EXPECT_FALSE(regionFromColorKey(nullptr, key).has_value());
}

TEST(WindowHelpersTest, TextOfControlsAndCaretAtTheEnd) {
    QLineEdit line;
    QTextEdit area;
    QPlainTextEdit plain;
    const String text(u"h\u00E9llo\nw\u00F6rld");
    // The casts give the list one element type; a braced list of three different pointer types
    // would not compile here.
    for (QWidget* edit :
         {static_cast<QWidget*>(&line), static_cast<QWidget*>(&area), static_cast<QWidget*>(&plain)}) {
        setEditTextCaretEnd(edit, text);
        EXPECT_EQ(windowText(edit), text);
    }
    // The text has 11 UTF-16 units, 5 + 1 + 5, and the line break counts as one position in all
    // three editors.
    EXPECT_EQ(line.cursorPosition(), 11);
    EXPECT_EQ(area.textCursor().position(), 11);
    EXPECT_EQ(plain.textCursor().position(), 11);

    QPushButton button(QStringLiteral("OK"));
    QLabel label(QStringLiteral("Name:"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvalen"));
    EXPECT_EQ(windowText(&button), String(u"OK"));
    EXPECT_EQ(windowText(&label), String(u"Name:"));
    EXPECT_EQ(windowText(&window), String(u"Quorvalen"));
    EXPECT_EQ(windowText(nullptr), String());
    setEditTextCaretEnd(nullptr, text);
}

TEST(WindowHelpersTest, ChildWindowsHiddenStateAndExclusion) {
    QWidget parent;
    parent.resize(100, 100);
    // The children belong to the parent, which deletes them when it goes out of scope.
    auto* first = new QWidget(&parent);
    first->setGeometry(10, 10, 20, 20);
    auto* hidden = new QWidget(&parent);
    hidden->setGeometry(50, 50, 10, 10);
    hidden->hide();
    auto* last = new QWidget(&parent);
    last->setGeometry(0, 80, 100, 20);
    auto* dialog = new QWidget(&parent, Qt::Dialog);
    first->raise();

    // The order is from the top of the stack down: raising the first child puts it ahead of the
    // last, which was created above the hidden one. Hidden children are listed too, but the dialog
    // is a window of its own and is left out.
    EXPECT_EQ(listChildWindows(&parent), (Vector<QWidget*>{first, last, hidden}));
    QRegion region(0, 0, 100, 100);
    excludeChildWindows(&parent, region);
    // The two children not hidden take away 20 x 20 = 400 and 100 x 20 = 2000 pixels. The parent
    // has not been shown yet, so a child counts by its own hidden state, not by being visible on
    // screen.
    EXPECT_EQ(areaOf(region), 10000 - 400 - 2000);
    EXPECT_TRUE(region.contains(QPoint(55, 55)));

    EXPECT_TRUE(isWindowHidden(&parent));  // a top-level window never shown
    EXPECT_FALSE(isWindowHidden(first));   // shown with its parent
    EXPECT_TRUE(isWindowHidden(hidden));
    EXPECT_TRUE(isWindowHidden(dialog));
    EXPECT_FALSE(isWindowHidden(nullptr));
    parent.show();
    EXPECT_FALSE(isWindowHidden(&parent));
    EXPECT_TRUE(isWindowUnobscured(nullptr));
    EXPECT_FALSE(isWindowUnobscured(dialog));
}

TEST(WindowHelpersTest, EnableChildWindowsReachesGrandchildrenButNotOwnedWindows) {
    QWidget parent;
    auto* panel = new QWidget(&parent);
    auto* edit = new QLineEdit(panel);
    auto* button = new QPushButton(&parent);
    auto* dialog = new QWidget(&parent, Qt::Dialog);
    auto* dialogButton = new QPushButton(dialog);
    button->setEnabled(false);  // disabled on its own before

    // The parent itself stays enabled, and so does the dialog with its button, although the dialog
    // is a child object of the parent.
    enableChildWindows(&parent, false);
    EXPECT_TRUE(parent.isEnabled());
    for (QWidget* child : {panel, static_cast<QWidget*>(edit), static_cast<QWidget*>(button)}) {
        EXPECT_FALSE(child->isEnabled());
        EXPECT_TRUE(child->testAttribute(Qt::WA_ForceDisabled));  // its own state, not only its parent's
    }
    EXPECT_TRUE(dialog->isEnabled());
    EXPECT_TRUE(dialogButton->isEnabled());

    enableChildWindows(&parent, true);
    // The button was disabled before the first call and is enabled here all the same: earlier
    // states are not remembered.
    for (QWidget* child : {panel, static_cast<QWidget*>(edit), static_cast<QWidget*>(button)}) {
        EXPECT_TRUE(child->isEnabled());
    }
    enableChildWindows(nullptr, false);
}

TEST(WindowHelpersTest, SystemColoursComeFromThePalette) {
    // The palette belongs to the whole application. The checks below use EXPECT, which carries on
    // after a failure, so the original is put back in any case.
    const QPalette original = QGuiApplication::palette();
    QPalette palette = original;
    palette.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x60, 0x61, 0x62));
    palette.setColor(QPalette::Active, QPalette::Text, QColor(0x01, 0x02, 0x03));
    QApplication::setPalette(palette);
    EXPECT_EQ(sysColorRgb(SystemColor::Window), 0xFFFFFFu);
    EXPECT_EQ(sysColorRgb(SystemColor::GrayText), 0x606162u) << "a grey that reads is kept";
    EXPECT_EQ(sysColorRgb(SystemColor::WindowText), 0x010203u);
    QApplication::setPalette(original);
}

TEST(WindowHelpersTest, GreyTextIsDarkenedOrLightenedUntilItReadsOnTheWindowColour) {
    struct Case {
        const char* what;
        QRgb window;
        QRgb grey;
        QRgb text;
    };
    const Case cases[] = {
        {"Fusion's light grey on white", 0xFFFFFF, 0xBEBEBE, 0x000000},
        {"a dark window's dim grey", 0x202226, 0x55585F, 0xE6E6E6},
        {"grey on a mid blue", 0x112233, 0x808182, 0x010203},
        {"a grey the window text cannot beat", 0x808080, 0x909090, 0x707070},
    };
    const QPalette original = QGuiApplication::palette();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPalette palette = original;
        palette.setColor(QPalette::Base, QColor(c.window));
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor(c.grey));
        palette.setColor(QPalette::Active, QPalette::Text, QColor(c.text));
        QApplication::setPalette(palette);
        const uint32_t grey = sysColorRgb(SystemColor::GrayText);
        const double best = contrastRatio(c.text, c.window);
        // The grey must reach 4.5 to 1, or whatever the window text itself reaches if that is
        // less. Black on white gives 21, so 4.5 applies; text 0x707070 on 0x808080 gives only
        // about 1.25, and the grey need do no better.
        EXPECT_GE(contrastRatio(grey, c.window), std::min(4.5, best));
        // Where the text barely passes 4.5 or falls short, there is no room for a grey clearly
        // weaker than it, so the gap of 1.0 is not asked for.
        if (best > 4.6) {
            // Still a grey: distinctly lighter than the text where the text is dark, darker where it is light.
            EXPECT_LT(contrastRatio(grey, c.window), best - 1.0);
        }
    }
    QApplication::setPalette(original);
    EXPECT_NEAR(contrastRatio(0xFFFFFF, 0x000000), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(0x777777, 0x777777), 1.0, 1e-9);
}

TEST(WindowHelpersTest, MenuCheckMarkIsDrawnInTheBrushColourOnly) {
    QImage target(20, 20, QImage::Format_ARGB32);
    target.fill(Qt::white);
    {
        // The painter lives in its own block so that painting has ended before the pixels are
        // read.
        QPainter painter(&target);
        drawMenuCheckMark(QRect(2, 2, 16, 16), painter, QBrush(Qt::red));
    }
    int changed = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const QRgb pixel = target.pixel(x, y);
            if (pixel == qRgb(255, 255, 255)) {
                continue;
            }
            ++changed;
            // Only red blended into white: the glyph's edges are smoothed, never another colour.
            EXPECT_EQ(qRed(pixel), 255) << x << "," << y;
            EXPECT_EQ(qGreen(pixel), qBlue(pixel)) << x << "," << y;
            EXPECT_TRUE(x >= 2 && x < 18 && y >= 2 && y < 18) << x << "," << y;
        }
    }
    // Without a least number of changed pixels, a mark that was not drawn at all would pass the
    // loop above.
    EXPECT_GT(changed, 8);
}

// Stands in for the window that owns the tray icon: it notes the reason of each forwarded
// activation in order and leaves other events to QWidget. The cast is valid only after the type
// check.
class ActivationRecorder : public QWidget {
public:
    bool event(QEvent* event) override {
        if (event->type() == TrayIconEvent::eventType()) {
            reasons.push_back(static_cast<TrayIconEvent*>(event)->reason());
            return true;
        }
        return QWidget::event(event);
    }
    std::vector<QSystemTrayIcon::ActivationReason> reasons;
};

TEST(WindowHelpersTest, TrayIconWithoutANotificationAreaKeepsTryingAndForwardsClicks) {
    ActivationRecorder window;
    const String longTip = String(std::u16string(200, u'x'));
    setTrayIcon(&window, longTip, solidIcon(qRgb(255, 0, 0)));
    QSystemTrayIcon* icon = trayIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(isTrayIconPresent());
    // The tip of 200 characters is cut to 127.
    EXPECT_EQ(icon->toolTip(), QString(127, QLatin1Char('x')));

    // A second call updates the same icon object, so the pointer taken above still serves for the
    // click below.
    setTrayIcon(&window, String(u"second"), solidIcon(qRgb(0, 255, 0)));
    EXPECT_EQ(trayIcon(), icon);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("second"));

    emit icon->activated(QSystemTrayIcon::Trigger);
    // Lets the queue run before the check, so a click forwarded as a posted event has arrived.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.reasons, std::vector<QSystemTrayIcon::ActivationReason>{QSystemTrayIcon::Trigger});

    // An empty tip with a null icon removes the tray icon, leaving none behind for later tests.
    setTrayIcon(&window, String(), QIcon());
    EXPECT_EQ(trayIcon(), nullptr);
    EXPECT_FALSE(isTrayIconPresent());
}

}  // namespace

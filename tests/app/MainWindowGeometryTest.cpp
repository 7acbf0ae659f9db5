/*
 * Checks the arithmetic that places and divides the main window: choosing its start rectangle,
 * snapping a drag to the work area, finding the part under the mouse and laying out the panels.
 * The functions under test get plain numbers and rectangles, so no window is needed. Most checks
 * are tables of cases run in a loop, and the case's text or point is added to a failure message.
 * Rectangles are left, top, right, bottom, and many cases sit in pairs one pixel apart to pin down
 * a limit.
 */
#include "app/MainLayout.h"
#include "app/MainWindowGeometry.h"

#include "data/Settings.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace quorvalen;

namespace quorvalen {
// GoogleTest finds this through the namespace of Rect, so it has to stay in quorvalen and outside
// the unnamed namespace. With it a failed comparison shows coordinates instead of raw bytes.
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace quorvalen

namespace {

const Rect kScreen{0, 0, 1024, 768};

TEST(MainWindowGeometryTest, SavedRectangleIsKeptOnlyWhenBothCornersLieInsideItsScreensWorkArea) {
    struct Case {
        const char* what;
        WindowRect saved;
        Rect savedScreen;
        Rect primary;
        Rect expected;
    };
    // The default is 260 x 450, centred: left (1024 - 260) / 2 = 382 and top (768 - 450) / 2 =
    // 159. It also replaces a saved place that is refused.
    const Rect centred{382, 159, 642, 609};
    // The right and bottom edges of a work area count as outside, so a corner at 1023, 767 is kept
    // and one at 1024 or 768 is not. The saved place is measured against its own screen, the
    // default against the primary one. Under the top panel the default's top is 30 + (738 - 450) /
    // 2 = 174.
    const Case cases[] = {
        {"never saved", {}, kScreen, kScreen, centred},
        {"inside", {10, 10, 270, 460}, kScreen, kScreen, {10, 10, 270, 460}},
        {"bottom-right one pixel inside", {763, 317, 1023, 767}, kScreen, kScreen, {763, 317, 1023, 767}},
        {"right edge on the work area's right", {764, 10, 1024, 460}, kScreen, kScreen, centred},
        {"bottom edge on the work area's bottom", {10, 318, 270, 768}, kScreen, kScreen, centred},
        {"top-left left of the work area", {-5, 10, 255, 460}, kScreen, kScreen, centred},
        {"on a second screen", {1100, 100, 1360, 550}, {1024, 0, 2048, 768}, kScreen, {1100, 100, 1360, 550}},
        // A panel along the top (or left) moves the work area's origin; the default stays inside it.
        {"default under a top panel", {}, {0, 30, 1024, 768}, {0, 30, 1024, 768}, {382, 174, 642, 624}},
        {"default beside a left panel", {}, kScreen, {64, 0, 1024, 768}, {414, 159, 674, 609}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseMainWindowRect(c.saved, c.savedScreen, c.primary), c.expected) << c.what;
    }
}

TEST(MainWindowGeometryTest, DragsSnapToWorkAreaEdgesWithinThirtyFivePixels) {
    struct Case {
        const char* what;
        Rect workArea;
        int dx, dy;
        int expectedDx, expectedDy;
    };
    // The window is 260 x 450 at (100, 100).
    const Case cases[] = {
        {"free in the middle", kScreen, 10, -10, 10, -10},
        {"left edge 20 past the work area is held", kScreen, -120, 0, -100, 0},
        {"left edge 40 past moves on", kScreen, -140, 0, -140, 0},
        {"left edge 35 past moves on", kScreen, -135, 0, -135, 0},
        {"right edge 20 past is held", kScreen, 684, 0, 664, 0},
        {"right edge 40 past moves on", kScreen, 704, 0, 704, 0},
        {"top 20 above is held", kScreen, 0, -120, 0, -100},
        {"top never goes above the work area", kScreen, 0, -500, 0, -100},
        {"bottom 20 past is held", kScreen, 0, 238, 0, 218},
        {"bottom 40 past moves on", kScreen, 0, 258, 0, 258},
        {"a work area with its own origin", {50, 40, 1024, 768}, -70, -70, -50, -60},
    };
    // For a move of 684 the right edge would land at 360 + 684 = 1044, which is 20 past 1024, so
    // the move is cut to 664. The limit itself is not held: 35 past moves on. The top differs, as
    // any distance above the work area is pulled back.
    const Rect window{100, 100, 360, 550};
    for (const Case& c : cases) {
        // The function changes the distances in place, so each case works on copies.
        int dx = c.dx;
        int dy = c.dy;
        snapCaptionDrag(window, c.workArea, dx, dy);
        EXPECT_EQ(dx, c.expectedDx) << c.what;
        EXPECT_EQ(dy, c.expectedDy) << c.what;
    }
}

TEST(MainWindowGeometryTest, HitTestFindsTheGripTriangleAndTheResizeEdges) {
    using H = MainWindowHit;
    struct Case {
        int x, y;
        Rect grip;
        H expected;
    };
    const Rect grip{245, 435, 257, 447};  // 12 x 12 at the bottom-right corner of 260 x 450
    // The last 3 columns, from x = 257, are the right edge, and the last 4 rows, from y = 446, the
    // bottom. The bottom-left corner reaches 12 pixels along both edges, so y = 438 is a corner at
    // x = 2 and 437 is not. On the grip, (250, 440) gives 5 on both sides of the diagonal rule and
    // counts; (250, 439) gives 4 against 5 and does not. For an empty grip that rule alone would
    // accept (100, 100), since 100 is more than -102.
    const Case cases[] = {
        {250, 440, grip, H::BottomRight},  // on the diagonal: y - top == right - x - 2
        {250, 439, grip, H::Client},       // one pixel above it, more than 4 above the bottom
        {246, 436, grip, H::Client},       // in the grip's rectangle, above the diagonal
        {256, 446, grip, H::BottomRight},
        {100, 446, grip, H::Bottom},
        {12, 449, grip, H::Bottom},
        {11, 446, grip, H::BottomLeft},
        {0, 100, grip, H::Left},
        {2, 437, grip, H::Left},
        {2, 438, grip, H::BottomLeft},
        {256, 100, grip, H::Client},
        {257, 100, grip, H::Right},
        {259, 0, grip, H::Right},
        // Without a grip picture nothing is the grip corner (an empty grip must not take in the window).
        {100, 100, Rect{}, H::Client},
        {258, 440, Rect{}, H::Right},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hitTestMainWindow(c.x, c.y, 260, 450, c.grip), c.expected) << c.x << ", " << c.y;
    }
}

TEST(MainWindowGeometryTest, LayoutAt260By450WithPicturesPresent) {
    MainLayoutInput in;
    in.width = 260;
    in.height = 450;
    in.topImageHeight = 28;
    in.buttonImageHeight = 19;
    in.searchImageHeight = 23;
    // Only the size of the picture matters here; the layout moves it to the corner, 3 pixels in
    // from the right and bottom.
    in.gripImage = Rect{0, 0, 12, 12};
    in.loginPanelWidth = 200;
    in.loginPanelHeight = 180;
    const MainLayout layout = computeMainLayout(in);

    EXPECT_EQ(layout.caption, (Rect{0, 0, 260, 24}));
    EXPECT_EQ(layout.topPanel, (Rect{3, 24, 257, 62}));         // 28 + 10
    EXPECT_EQ(layout.statusPanel, (Rect{3, 62, 257, 113}));     // 51
    EXPECT_EQ(layout.searchPanel, (Rect{3, 113, 257, 141}));    // 23 + 5
    EXPECT_EQ(layout.upperButtons, (Rect{3, 141, 257, 164}));   // 19 + 4
    // The list takes the height the other parts leave over. The 54 is the 51 of the status panel
    // and the 3 of the bottom margin, which gives 258, from 164 to 422.
    EXPECT_EQ(layout.contactList, (Rect{3, 164, 257, 422}));    // 450 - 28 - 25 - 23 - 38 - 24 - 54
    EXPECT_EQ(layout.lowerButtons, (Rect{3, 422, 245, 447}));   // 19 + 4 + 2, less the grip's width
    ASSERT_TRUE(layout.grip.has_value());
    EXPECT_EQ(*layout.grip, (Rect{245, 435, 257, 447}));
    // Centred across, (260 - 200) / 2 = 30, and starting at 113, where the status panel ends.
    EXPECT_EQ(layout.loginPanel, (Rect{30, 113, 230, 293}));
    EXPECT_EQ(layout.body, (Rect{0, 24, 260, 450}));
}

TEST(MainWindowGeometryTest, LayoutWithPicturesMissingAndTheLoginPanelCutToTheWindow) {
    // The picture heights and the grip are left at their defaults, so each panel shrinks to its
    // fixed extra height.
    MainLayoutInput in;
    in.width = 260;
    in.height = 450;
    in.twoLineCaption = true;
    in.loginPanelWidth = 300;
    in.loginPanelHeight = 400;
    const MainLayout layout = computeMainLayout(in);

    EXPECT_EQ(layout.captionHeight, 35);
    EXPECT_EQ(layout.topPanel, (Rect{3, 35, 257, 45}));
    EXPECT_EQ(layout.searchPanel, (Rect{3, 96, 257, 101}));
    EXPECT_EQ(layout.upperButtons, (Rect{3, 101, 257, 105}));
    EXPECT_EQ(layout.contactList, (Rect{3, 105, 257, 441}));  // 450 - 5 - 6 - 4 - 10 - 35 - 54 = 336
    // With no picture the row is 4 + 2 = 6 high, and with no grip it runs to the full right margin
    // at 257.
    EXPECT_EQ(layout.lowerButtons, (Rect{3, 441, 257, 447}));
    EXPECT_FALSE(layout.grip.has_value());
    // x = max(3, -20), width cut to 260 - 3 - 6; y = max(35 + 10 + 51, ...), height cut to 450 - 96 - 6.
    EXPECT_EQ(layout.loginPanel, (Rect{3, 96, 254, 444}));
    EXPECT_EQ(layout.body, (Rect{0, 35, 260, 450}));
}

}  // namespace

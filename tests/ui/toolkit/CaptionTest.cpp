// The title bar on Qt's offscreen platform: clicks on its buttons, dragging and resizing its window, its
// layout, hit testing, repaints and the window region it supplies.
#include "data/ImageTable.h"
#include "platform/Image.h"
#include "ui/toolkit/ButtonTestSupport.h"
#include "ui/toolkit/Caption.h"
#include "ui/toolkit/CaptionListener.h"
#include "ui/toolkit/FontRef.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using namespace quorvalen;

namespace {

// Notes each call first, then runs the test's hook, then answers with the allow flag. The hook may
// destroy the window and its caption, but not the listener, whose fields are still read
// afterwards.
class RecordingCaptionListener : public CaptionListener {
public:
    void onCaptionClick() override {
        ++clicks;
        if (onClick) {
            onClick();
        }
    }
    // Returning false vetoes the move; the distance is recorded either way.
    bool onCaptionDrag(int dx, int dy) override {
        drags.emplace_back(dx, dy);
        if (onDrag) {
            onDrag();
        }
        return allowDrag;
    }
    // The request is counted even when the answer is a veto.
    bool onCaptionMinimize() override {
        ++minimizeAsks;
        if (onMinimize) {
            onMinimize();
        }
        return allowMinimize;
    }
    int clicks = 0;
    int minimizeAsks = 0;
    std::vector<QPoint> drags;
    bool allowDrag = true;
    bool allowMinimize = true;
    std::function<void()> onClick;
    std::function<void()> onDrag;
    std::function<void()> onMinimize;
};

/// A frameless 300 x 200 window at (150, 120) with a one-line caption over its top 24 pixels.
struct CaptionWindow {
    explicit CaptionWindow(CaptionListener* listener)
        : window(new QWidget(nullptr, Qt::FramelessWindowHint)) {
        // Closing then only hides the window, so a test can still ask for isHidden() afterwards.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->setGeometry(150, 120, 300, 200);
        // The caption is a child of the window and is deleted together with it.
        caption = new Caption(window, listener);
        caption->setTitle(String("Quorvalen"));
        caption->setGeometry(0, 0, 300, 24);
        caption->show();
        window->show();
    }
    // A test may have deleted the window already; the QPointer is null then, and deleting null
    // does nothing.
    ~CaptionWindow() { delete window.data(); }

    /// Mouse events as the pointer at a screen point: the caption's coordinates are taken where it is now.
    void press(const QPoint& global) {
        QTest::mousePress(caption, Qt::LeftButton, {}, caption->mapFromGlobal(global));
    }
    void move(const QPoint& global) { QTest::mouseMove(caption, caption->mapFromGlobal(global)); }
    void release(const QPoint& global) {
        QTest::mouseRelease(caption, Qt::LeftButton, {}, caption->mapFromGlobal(global));
    }
    QPoint global(const QPoint& local) const { return caption->mapToGlobal(local); }
    static QPoint centre(const Rect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

    // Both are QPointers so that they turn null when the widgets are destroyed, which the last
    // test relies on.
    QPointer<QWidget> window;
    QPointer<Caption> caption;
};

TEST(CaptionTest, ButtonClicksCloseMinimizeOrReportAClick) {
    // Title stands for the point (100, 12), which lies on neither button.
    enum Target { Close, Minimize, Title };
    struct Case {
        const char* name;
        Target press;
        Target release;
        bool allowMinimize;
        bool closed;
        bool minimized;
        int clicks;
    };
    // A button acts only if press and release both hit it. Any other release counts as a caption
    // click, even one that began on a button, whereas a vetoed minimize counts as none.
    const Case cases[] = {
        {"close clicked", Close, Close, true, true, false, 0},
        {"close pressed, released elsewhere", Close, Title, true, false, false, 1},
        {"pressed elsewhere, released on close", Title, Close, true, false, false, 1},
        {"minimize clicked", Minimize, Minimize, true, false, true, 0},
        {"minimize vetoed", Minimize, Minimize, false, false, false, 0},
        {"minimize pressed, released on close", Minimize, Close, true, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCaptionListener listener;
        listener.allowMinimize = c.allowMinimize;
        // A new window for each row, since closing or minimizing would carry over to the next one.
        CaptionWindow w(&listener);
        // Works out the screen position anew each time it is called. A press on the title drags
        // the window with the pointer, so after the move the close button lies elsewhere on the
        // screen, and the release has to follow it.
        auto at = [&](Target target) {
            return w.global(target == Close      ? CaptionWindow::centre(w.caption->closeRect())
                            : target == Minimize ? CaptionWindow::centre(w.caption->minimizeRect())
                                                 : QPoint(100, 12));
        };
        const QPoint start = w.window->pos();
        w.press(at(c.press));
        if (c.press != c.release) {
            w.move(at(c.release));
        }
        w.release(at(c.release));
        QCoreApplication::processEvents();  // the close is posted
        EXPECT_EQ(w.window->isHidden(), c.closed);
        EXPECT_EQ(w.window->isMinimized(), c.minimized);
        EXPECT_EQ(listener.clicks, c.clicks);
        // The listener is asked only for a complete click on the minimize button, not for a press
        // that ends elsewhere.
        EXPECT_EQ(listener.minimizeAsks, c.press == Minimize && c.release == Minimize ? 1 : 0);
        EXPECT_TRUE(listener.drags.empty() || c.press == Title) << "a press on a button never drags";
        if (c.press != Title) {
            EXPECT_EQ(w.window->pos(), start);
        }
        // The hover state follows where the pointer ended, not where the press began: it is
        // expected after a press on the title or on minimize too.
        EXPECT_EQ(w.caption->closeState(), c.release == Close ? Caption::StateHover : Caption::StateNormal);
    }
}

TEST(CaptionTest, DragMovesTheWindowByTheCursorsDistanceUnlessVetoed) {
    for (const bool veto : {false, true}) {
        SCOPED_TRACE(veto ? "vetoed" : "allowed");
        RecordingCaptionListener listener;
        listener.allowDrag = !veto;
        CaptionWindow w(&listener);
        const QPoint start = w.window->pos();
        // Stays fixed in screen coordinates during the drag; all steps are measured from here, not
        // from the step before.
        const QPoint pressed = w.global(QPoint(100, 12));
        w.press(pressed);
        // The repeated step checks a move without any distance, and the last one goes back past
        // the starting point.
        const QPoint steps[] = {{30, 5}, {50, 20}, {50, 20}, {-10, -40}};
        for (const QPoint& step : steps) {
            w.move(pressed + step);
            EXPECT_EQ(w.window->pos(), veto ? start : start + step);
        }
        w.release(pressed + steps[3]);
        EXPECT_EQ(listener.clicks, 1) << "the end of a drag is a caption click";
        EXPECT_FALSE(w.caption->dragging());
        // The listener hears the distance from the press point in the caption as it now lies; a move to
        // where the caption already is asks nothing.
        const std::vector<QPoint> allowed = {{30, 5}, {20, 15}, {-60, -60}};
        // When allowed, the caption follows the pointer, so going from (30, 5) to (50, 20) is
        // heard as (20, 15), the repeat as nothing, and (-10, -40) as (-60, -60). When vetoed, the
        // caption stays put, so each move is heard with its full distance from the press, the
        // repeat included.
        const std::vector<QPoint> vetoed = {{30, 5}, {50, 20}, {50, 20}, {-10, -40}};
        EXPECT_EQ(listener.drags, veto ? vetoed : allowed);
    }
}

TEST(CaptionTest, ResizeEdgesResizeByHandWithoutAWindowManager) {
    // A row either resizes or falls back to an ordinary drag, which moves the window by the full
    // distance and ends in a caption click.
    struct Case {
        const char* name;
        int lineMode;
        int regionMode;
        bool resizable;
        QPoint press;  // caption coordinates
        QPoint moved;
        bool resizes;
        QRect geometry;  // of the window afterwards
    };
    // An edge uses only its own axis: moving the top by (7, -20) changes y from 120 to 100 and the
    // height from 200 to 220, and ignores the 7. The left edge keeps the right side at x = 450, so
    // pulling it 400 pixels inwards stops at 350 with the minimum width of 100. Where the edge
    // does not apply, the same move shifts the window to (157, 100).
    const Case cases[] = {
        {"top edge",
         Caption::OneLine,
         Caption::RegionSkin,
         true,
         {150, 1},
         {7, -20},
         true,
         {150, 100, 300, 220}},
        {"left edge",
         Caption::OneLine,
         Caption::RegionSkin,
         true,
         {1, 12},
         {-15, 3},
         true,
         {135, 120, 315, 200}},
        {"right edge",
         Caption::OneLine,
         Caption::RegionFlat,
         true,
         {298, 12},
         {25, -4},
         true,
         {150, 120, 325, 200}},
        {"left edge, never below the minimum",
         Caption::OneLine,
         Caption::RegionSkin,
         true,
         {2, 12},
         {400, 0},
         true,
         {350, 120, 100, 200}},
        {"two lines: the top drags",
         Caption::TwoLines,
         Caption::RegionSkin,
         true,
         {150, 1},
         {7, -20},
         false,
         {157, 100, 300, 200}},
        {"flat: the top drags",
         Caption::OneLine,
         Caption::RegionFlat,
         true,
         {150, 1},
         {7, -20},
         false,
         {157, 100, 300, 200}},
        {"not resizable: the edge drags",
         Caption::OneLine,
         Caption::RegionSkin,
         false,
         {1, 12},
         {-15, 3},
         false,
         {135, 123, 300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCaptionListener listener;
        CaptionWindow w(&listener);
        // Sets the limit that the row "never below the minimum" runs into.
        w.window->setMinimumWidth(100);
        w.caption->lineMode = c.lineMode;
        w.caption->regionMode = c.regionMode;
        w.caption->resizable = c.resizable;
        // Assigning the fields lays out nothing by itself, so layout() follows once all of them
        // are set.
        w.caption->layout();
        const QPoint pressed = w.global(c.press);
        w.press(pressed);
        // An intermediate step shows that sizes are measured from the press and not added up: for
        // the top edge, summing both moves would give 10 + 20 = 30 pixels instead of 20.
        w.move(pressed + c.moved / 2);
        w.move(pressed + c.moved);
        w.release(pressed + c.moved);
        EXPECT_EQ(w.window->geometry(), c.geometry);
        EXPECT_EQ(listener.clicks, c.resizes ? 0 : 1) << "a resize is no caption click";
        // The listener is not asked about a resize; the other rows must have reached it as drags.
        EXPECT_EQ(listener.drags.empty(), c.resizes);
    }
}

TEST(CaptionTest, HitTestTable) {
    struct Case {
        const char* name;
        int lineMode;
        int regionMode;
        bool resizable;
        QPoint point;
        Qt::Edges edge;
    };
    // The rows sit on the borders of the edge zones: y = 3 still belongs to the top and y = 4 does
    // not, and in a caption 300 wide the right zone starts at x = 296. The top is tested before
    // the left, so (0, 0) is the top edge, and it becomes the left edge only where the top is not
    // offered.
    const Case cases[] = {
        {"top rows", Caption::OneLine, Caption::RegionSkin, true, {150, 3}, Qt::TopEdge},
        {"below the top rows", Caption::OneLine, Caption::RegionSkin, true, {150, 4}, {}},
        {"top-left corner is the top", Caption::OneLine, Caption::RegionSkin, true, {0, 0}, Qt::TopEdge},
        {"left columns", Caption::OneLine, Caption::RegionSkin, true, {3, 12}, Qt::LeftEdge},
        {"right columns", Caption::OneLine, Caption::RegionSkin, true, {296, 12}, Qt::RightEdge},
        {"inside the right columns", Caption::OneLine, Caption::RegionSkin, true, {295, 12}, {}},
        {"two lines: no top edge", Caption::TwoLines, Caption::RegionSkin, true, {150, 0}, {}},
        {"two lines: left edge stays", Caption::TwoLines, Caption::RegionSkin, true, {0, 0}, Qt::LeftEdge},
        {"flat: no top edge", Caption::OneLine, Caption::RegionFlat, true, {150, 0}, {}},
        {"not resizable", Caption::OneLine, Caption::RegionSkin, false, {0, 0}, {}},
    };
    RecordingCaptionListener listener;
    // One window serves all rows, because each row sets all three fields that it depends on.
    CaptionWindow w(&listener);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.caption->lineMode = c.lineMode;
        w.caption->regionMode = c.regionMode;
        w.caption->resizable = c.resizable;
        EXPECT_EQ(w.caption->hitTest(c.point.x(), c.point.y()), c.edge);
    }
}

TEST(CaptionTest, LayoutPlacesButtonsTitleAndIcon) {
    // The caption is given plain pointers to these pictures, so they are declared before the
    // window and outlive it.
    const auto small = solidPicture(10, 10, 0xFF3070D0);
    const auto tall = solidPicture(20, 30, 0xFF3070D0);
    const int titleHeight = defaultBoldFont().height();
    // The rows need one icon lower and one taller than the title line. If a font broke that, the
    // expected rectangles below would test the wrong case.
    ASSERT_LT(10, titleHeight);
    ASSERT_GT(30, titleHeight);
    const int closeWidth = getImage(5010)->width();
    const int minimizeWidth = getImage(5018)->width();
    constexpr int W = 300;
    constexpr int H = 35;
    // The close button ends 8 pixels before the right side: with a button 20 wide, it starts at
    // 300 - 20 - 8 = 272.
    const int closeLeft = W - closeWidth - 8;
    struct Case {
        const char* name;
        bool showMinimize;
        const Image* icon;
        int titleLeft;
        int titleRight;
        Rect iconRect;
    };
    // The title ends 5 pixels before the leftmost button shown, and the two buttons are 2 pixels
    // apart. A low icon is centred on the title line, which starts at y = 5: for a title 16 high,
    // its top is 3 + 5 = 8. A tall one is centred in the whole caption, from 2 to 32 of 35. Both
    // icons end at x = 21, and the title then starts at 27 instead of 13.
    const Case cases[] = {
        {"close only", false, nullptr, 13, closeLeft - 5, {}},
        {"minimize and close", true, nullptr, 13, closeLeft - 2 - minimizeWidth - 5, {}},
        {"an icon lower than the title",
         true,
         small.get(),
         27,
         closeLeft - 2 - minimizeWidth - 5,
         {11, (titleHeight - 10) / 2 + 5, 21, (titleHeight - 10) / 2 + 15}},
        {"an icon taller than the title",
         false,
         tall.get(),
         27,
         closeLeft - 5,
         {1, (H - 30) / 2, 21, (H + 30) / 2}},
    };
    RecordingCaptionListener listener;
    CaptionWindow w(&listener);
    w.caption->resize(W, H);
    // Two lines are needed for the subtitle's rectangle to be checked below the title.
    w.caption->lineMode = Caption::TwoLines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.caption->showMinimize = c.showMinimize;
        w.caption->icon = c.icon;
        w.caption->layout();
        EXPECT_EQ(w.caption->closeRect(), (Rect{closeLeft, 5, W - 8, 5 + getImage(5010)->height()}));
        // A button that is not shown gets an empty rectangle, so no point can hit it.
        EXPECT_EQ(w.caption->minimizeRect().isEmpty(), !c.showMinimize);
        EXPECT_EQ(w.caption->titleRect(), (Rect{c.titleLeft, 5, c.titleRight, 5 + titleHeight}));
        EXPECT_EQ(w.caption->subtitleRect(), (Rect{c.titleLeft, 5 + titleHeight, c.titleRight,
                                                   5 + titleHeight + defaultFont().height()}));
        EXPECT_EQ(w.caption->iconRect(), c.iconRect);
    }
}

TEST(CaptionTest, RepaintsOnlyForAChange) {
    RecordingCaptionListener listener;
    CaptionWindow w(&listener);
    // The first paints after show() must be over, or they would be counted as caused by the steps.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window));
    QCoreApplication::processEvents();
    // Counts paint events on their way to the caption. Returning false lets them through, so the
    // caption still paints as usual.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    w.caption->installEventFilter(&counter);
    w.caption->repaint();
    // repaint() paints at once, so this proves that the filter sees the caption's paints before
    // their absence is taken as a result.
    ASSERT_EQ(counter.paints, 1);
    // The order matters: the first three steps set what the caption already has, an empty subtitle
    // and the active state included, and the check below tells them apart by index.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"same title", [&] { w.caption->setTitle(String("Quorvalen")); }},
        {"same subtitle", [&] { w.caption->setSubtitle(String()); }},
        {"same activity", [&] { w.caption->setActive(true); }},
        {"new title", [&] { w.caption->setTitle(String("Quorvalen - Ann")); }},
        {"new subtitle", [&] { w.caption->setSubtitle(String("Away")); }},
        {"inactive", [&] { w.caption->setActive(false); }},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].first);
        const int before = counter.paints;
        steps[i].second();
        // A requested repaint arrives as an event, so the events have to run before the count is
        // read; the second pass picks up what the first one posted.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // A change must give exactly one paint, so neither a missing nor a doubled repaint passes.
        EXPECT_EQ(counter.paints - before, i < 3 ? 0 : 1);
    }
    EXPECT_EQ(w.caption->title(), String("Quorvalen - Ann"));
    EXPECT_FALSE(w.caption->active());
}

TEST(CaptionTest, WindowRegionCutsTheSkinCornersKeyPixels) {
    RecordingCaptionListener listener;
    CaptionWindow w(&listener);
    const Image* strip = getImage(5032);
    ASSERT_NE(strip, nullptr);
    uint32_t key = 0;
    // The image's top left pixel supplies the key colour, so the test needs no fixed value for it.
    ASSERT_TRUE(strip->pixel(0, 0, key));
    const Image* left = strip->part(Image::TopLeft);
    const Image* right = strip->part(Image::TopRight);
    ASSERT_TRUE(left != nullptr && right != nullptr);
    const int W = w.caption->width();
    const int H = w.caption->height();

    // The region comes as an optional: no value means that the caption supplies no region, which
    // is not the same as an empty one.
    const std::optional<QRegion> region = w.caption->createWindowRegion();
    ASSERT_TRUE(region.has_value());
    int cut = 0;
    // Works out for each pixel whether it should be kept and compares that with the region. In the
    // two corner parts, a pixel is cut if it has the key colour or lies outside the part; between
    // them everything is kept.
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            uint32_t pixel = 0;
            bool kept = true;
            if (x < left->width()) {
                kept = left->pixel(x, y, pixel) && pixel != key;
            } else if (x >= W - right->width()) {
                // Converts to the part's own coordinates: with a width of 300 and a part 10 wide,
                // x = 290 reads column 0.
                kept = right->pixel(x - (W - right->width()), y, pixel) && pixel != key;
            }
            cut += kept ? 0 : 1;
            ASSERT_EQ(region->contains(QPoint(x, y)), kept) << x << "," << y;
        }
    }
    // Without this check, a picture without key pixels would pass although nothing was cut.
    EXPECT_GT(cut, 4) << "both corners are rounded";

    w.caption->regionMode = Caption::RegionFlat;
    // The flat mode ignores the corner pictures and keeps the full rectangle.
    EXPECT_EQ(w.caption->createWindowRegion(), QRegion(0, 0, W, H));
    w.caption->regionMode = 0;
    EXPECT_FALSE(w.caption->createWindowRegion().has_value());
}

TEST(CaptionTest, ListenerMayCloseTheWindowFromInsideItsCalls) {
    enum Call { Click, Drag, Minimize };
    // Each of the three calls gets a listener and a window of its own, because the window does not
    // survive the call.
    for (const Call call : {Click, Drag, Minimize}) {
        SCOPED_TRACE(call);
        RecordingCaptionListener listener;
        CaptionWindow w(&listener);
        // Runs inside the caption's own mouse handling, so the caption is already destroyed when
        // the listener returns to it. After such a call, the caption must not touch its members
        // without first checking that it still exists.
        auto destroy = [&] { delete w.window.data(); };
        (call == Click ? listener.onClick : call == Drag ? listener.onDrag : listener.onMinimize) = destroy;
        const QPoint pressed =
            w.global(call == Minimize ? CaptionWindow::centre(w.caption->minimizeRect()) : QPoint(100, 12));
        w.press(pressed);
        // A drag is reported during the move, so the window is gone before there could be a
        // release; a click and a minimize are reported on the release.
        if (call == Drag) {
            QTest::mouseMove(w.caption, QPoint(120, 12));
        } else {
            w.release(pressed);
        }
        // Destroying the window must have taken the caption with it. Both pointers are null now,
        // which also keeps the destructor of w from deleting the window twice.
        EXPECT_TRUE(w.window.isNull());
        EXPECT_TRUE(w.caption.isNull());
        QWidget sink;  // nothing is left to release on: keep QTest's record of held buttons clean
        QTest::mouseRelease(&sink, Qt::LeftButton);
    }
}

}  // namespace

// The main window's edges and grip on a private X server without a window manager, where nothing takes a
// system resize and the window follows the pointer by hand.
#include "support/QtWait.h"

#include "ui/views/MainViewFactory.h"
#include "ui/views/MainWindow.h"

#include "data/ImageTable.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

using namespace quorvalen;
using testsupport::waitFor;

namespace {

/// Counts what the window reports; never moves it itself.
class CountingListener : public MainWindowListener {
public:
    void onMainWindowMoved() override { ++moves; }
    void onMainWindowCloseRequested() override {}
    void onTrayIconClicked(bool) override {}
    int moves = 0;
};

TEST(MainWindowResizeTest, EdgesAndTheGripResizeByHandWithinTheMinimumSize) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    struct Case {
        const char* what;
        // Relative to the window's top-left corner, while `expected` is x, y, width and height on
        // the screen.
        QPoint press;
        QPoint by;
        QRect expected;
    };
    // Each case starts from 260x450 at (50, 50). Growing the grip by (40, 30) gives 300x480;
    // shrinking it by 100 each way would give 160x350, so the 230x420 minimum holds instead. The
    // left edge moves x to 30 and widens to 280, leaving the right side at 310.
    const Case cases[] = {
        {"grip, on its diagonal", {252, 442}, {40, 30}, {50, 50, 300, 480}},
        {"grip shrunk past the minimum", {252, 442}, {-100, -100}, {50, 50, 230, 420}},
        {"left edge", {1, 100}, {-20, 0}, {30, 50, 280, 450}},
        {"bottom edge", {100, 447}, {0, 25}, {50, 50, 260, 475}},
        {"right edge", {258, 100}, {15, 0}, {50, 50, 275, 450}},
        {"client area", {100, 300}, {30, 30}, {50, 50, 260, 450}},
    };
    CountingListener listener;
    NullMainViewFactory views;
    for (const Case& c : cases) {
        // A fresh window per case keeps one drag's size out of the next; the listener is shared,
        // so moves are compared with a count taken before the press.
        MainWindow window(listener, views);
        window.setGeometry(50, 50, 260, 450);
        window.show();
        ASSERT_TRUE(waitFor([&] { return window.windowHandle()->isExposed(); }));
        ASSERT_FALSE(window.gripRect().isEmpty());

        const int movesBefore = listener.moves;
        QTest::mousePress(&window, Qt::LeftButton, {}, c.press);
        QTest::mouseMove(&window, c.press + c.by);
        // The point is window-relative, so after the left edge moves it lies 20 pixels further
        // left on screen; x stays 30 only if the release resizes nothing.
        QTest::mouseRelease(&window, Qt::LeftButton, {}, c.press + c.by);
        EXPECT_EQ(window.geometry(), c.expected) << c.what;
        // The client area drag must leave the geometry alone, so no report is demanded there.
        if (window.geometry() != QRect(50, 50, 260, 450)) {
            EXPECT_GT(listener.moves, movesBefore) << c.what;
        }
    }
}

}  // namespace

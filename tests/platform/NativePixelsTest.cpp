#include "platform/NativePixels.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace quorvalen {
namespace {

std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The window system's rectangles become Qt's as Qt converts a window's geometry: the corner counted from the
// screen's origin and divided by the factor, the size divided on its own, each rounded to the nearest pixel;
// and Qt's rectangles go back to the very pixels the window system has for them.
TEST(NativePixels, TheWindowSystemsRectanglesBecomeQtsAsQtConvertsThem) {
    const struct {
        const char* name;
        ScreenScale scale;
        QRect native;
        QRect qt;
    } cases[] = {
        {"unscaled", {QPoint(0, 0), 1}, QRect(10, 20, 300, 180), QRect(10, 20, 300, 180)},
        {"twice", {QPoint(0, 0), 2}, QRect(200, 914, 600, 360), QRect(100, 457, 300, 180)},
        {"twice, a work area", {QPoint(0, 0), 2}, QRect(0, 100, 2560, 1200), QRect(0, 50, 1280, 600)},
        // A second screen keeps its corner: only what lies past it is scaled.
        {"twice, screen at 1280,0", {QPoint(1280, 0), 2}, QRect(1480, 100, 600, 360), QRect(1380, 50, 300, 180)},
        {"one and a half", {QPoint(0, 0), 1.5}, QRect(150, 942, 450, 270), QRect(100, 628, 300, 180)},
        // Between Qt's pixels: each coordinate and each side rounds to the nearest, the size apart from the
        // corner (the right edge is not converted as a point).
        {"one and a half, between pixels", {QPoint(0, 0), 1.5}, QRect(151, 943, 451, 271), QRect(101, 629, 301, 181)},
        {"one and a half, under half", {QPoint(0, 0), 1.5}, QRect(152, 940, 452, 269), QRect(101, 627, 301, 179)},
        {"a quarter more, screen at 100,50", {QPoint(100, 50), 1.25}, QRect(225, 300, 500, 375),
         QRect(200, 250, 400, 300)},
        {"above and left of the origin", {QPoint(100, 50), 2}, QRect(0, 0, 20, 20), QRect(50, 25, 10, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fromNativePixels(c.native, c.scale), c.qt) << text(fromNativePixels(c.native, c.scale));
        EXPECT_EQ(fromNativePixels(c.native.topLeft(), c.scale), c.qt.topLeft());
        // Qt's pixel is no smaller than the window system's: from Qt's side the way there and back is exact.
        EXPECT_EQ(fromNativePixels(toNativePixels(c.qt, c.scale), c.scale), c.qt)
            << text(toNativePixels(c.qt, c.scale));
    }
}

// Qt's points, as the pointer is aimed at them, land on the window system's pixel under them.
TEST(NativePixels, QtsPointsLandOnTheWindowSystemsPixelUnderThem) {
    const struct {
        ScreenScale scale;
        QPoint qt;
        QPoint native;
    } cases[] = {
        {{QPoint(0, 0), 1}, QPoint(60, 12), QPoint(60, 12)},
        {{QPoint(0, 0), 2}, QPoint(160, 112), QPoint(320, 224)},
        {{QPoint(1280, 0), 2}, QPoint(1380, 50), QPoint(1480, 100)},
        {{QPoint(0, 0), 1.5}, QPoint(101, 629), QPoint(152, 944)},
        {{QPoint(100, 50), 1.25}, QPoint(200, 250), QPoint(225, 300)},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(toNativePixels(cases[i].qt, cases[i].scale), cases[i].native) << "case " << i;
    }
}

}  // namespace
}  // namespace quorvalen

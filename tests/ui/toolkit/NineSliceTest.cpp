/*
 * Draws small pictures into larger images and checks the result pixel by pixel, covering the
 * nine-slice, stretched and tiled ways of filling a rectangle. The first test goes through a
 * Canvas with a shifted origin and compares each target pixel with the source pixel that
 * sourceIndex computes separately for x and y. The other tests call the drawing functions on a
 * painter directly, and check selected pixels or work out the expected tile pixel by remainder.
 * Painting ends before any target is read back.
 */
#include "platform/Image.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/DrawingTestSupport.h"
#include "ui/toolkit/NineSlice.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace quorvalen;

namespace {

constexpr QRgb kClear = 0x00000000;

/// The source column (or row) that lands at `at` when a picture `size` long, cut at `inset` (0: no cut),
/// is drawn `length` long: the first part and the last part keep their pixels, the strip between them
/// repeats the pixel at the inset.
int sourceIndex(int at, int length, int size, int inset) {
    // Holds only when length equals size, as in the cases with a yInset of 0, which are all 23
    // high; a longer length would give an index outside the picture.
    if (inset == 0) {
        return at;  // drawn at its natural size on that axis
    }
    // Pixels after the repeated one: size 23 cut at 11 leaves 11, cut at 17 leaves 5.
    const int last = size - inset - 1;
    if (at < inset) {
        return at;
    }
    // For length 100, size 23 and inset 11 the last part starts at 89, which maps to 89 - 77 = 12,
    // and 99 maps to 22.
    if (at >= length - last) {
        return at - (length - size);
    }
    return inset;
}

TEST(NineSliceTest, SkinPictureKeepsItsCornersAndRepeatsItsMiddleAtEverySize) {
    // A 23 x 23 button picture, every pixel different, so each output pixel shows where it came from.
    struct Case {
        int xInset, yInset;  // as the image table cuts them
        int w, h;
    };
    const Case cases[] = {
        {11, 11, 100, 23}, {11, 11, 40, 60}, {11, 11, 23, 23}, {11, 11, 24, 24},
        {11, 0, 100, 23},  {11, 0, 40, 23},  {5, 17, 64, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xInset << "," << c.yInset << " " << c.w << "x" << c.h);
        Image picture(numberedPicture(23, 23));
        picture.makeNineSlice(c.xInset, c.yInset, 200);
        QImage target = blankPicture(140, 80, kClear);
        {
            QPainter painter(&target);
            Canvas canvas(painter, target.rect());
            canvas.setOrigin(4, 3);
            canvas.drawSkinImage(&picture, 3, 2, c.w, c.h);
        }
        int wrong = 0;
        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x) {
                // The canvas origin (4, 3) plus the drawing position (3, 2) puts the picture's
                // corner at (7, 5).
                const int dx = x - 7;
                const int dy = y - 5;
                QRgb expected = kClear;
                if (dx >= 0 && dx < c.w && dy >= 0 && dy < c.h) {
                    expected = picture.bitmap().pixel(sourceIndex(dx, c.w, 23, c.xInset),
                                                      sourceIndex(dy, c.h, 23, c.yInset));
                }
                // Every mismatch is counted, but only the first four are reported singly.
                if (target.pixel(x, y) != expected && ++wrong < 5) {
                    ADD_FAILURE() << "pixel " << dx << "," << dy;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(NineSliceTest, CentreIsOneColourWithItsAlpha) {
    QImage source = numberedPicture(5, 5);
    // With both insets 2, this is the single pixel repeated over 2 to 27 on each axis of the 30 x
    // 30 target.
    source.setPixel(2, 2, qRgba(0, 0, 255, 128));
    Image picture(source);
    picture.makeNineSlice(2, 2, 50);
    QImage target = blankPicture(30, 30, 0xFFFFFFFF);
    QPainter painter(&target);
    drawNineSlice(painter, &picture, 0, 0, 30, 30);
    painter.end();
    // Half-transparent blue over white.
    const QRgb middle = target.pixel(15, 15);
    EXPECT_NEAR(qRed(middle), 127, 1);
    EXPECT_NEAR(qBlue(middle), 255, 1);
    EXPECT_EQ(target.pixel(3, 3), middle);
    EXPECT_EQ(target.pixel(27, 27), middle);
    EXPECT_EQ(target.pixel(0, 0), source.pixel(0, 0));
    EXPECT_EQ(target.pixel(29, 29), source.pixel(4, 4));
}

TEST(NineSliceTest, PictureWithoutInsetsIsStretchedOverTheWholeRectangle) {
    QImage halves(4, 4, QImage::Format_ARGB32);
    halves.fill(0xFFFF0000);
    for (int y = 0; y < 4; ++y) {
        halves.setPixel(2, y, 0xFF0000FF);
        halves.setPixel(3, y, 0xFF0000FF);
    }
    Image picture(halves);
    QImage target = blankPicture(60, 50, kClear);
    QPainter painter(&target);
    drawNineSlice(painter, &picture, 10, 5, 40, 30);
    // A null picture must draw nothing, or the ink bounds below would grow past the first
    // rectangle.
    drawNineSlice(painter, nullptr, 0, 0, 60, 50);
    painter.end();
    EXPECT_EQ(inkBounds(target, kClear), QRect(10, 5, 40, 30));
    EXPECT_EQ(target.pixel(15, 20), 0xFFFF0000);
    EXPECT_EQ(target.pixel(45, 20), 0xFF0000FF);
}

TEST(NineSliceTest, TiledCopiesAreCutNotSqueezedAtTheFarEdges) {
    const Image tile(numberedPicture(3, 2));
    QImage target = blankPicture(20, 12, kClear);
    QPainter painter(&target);
    // Columns 5-7 and 8-10 hold whole copies, and 11-12 the first two columns of a third.
    drawImageTiled(painter, &tile, 5, 4, 8, 5);  // 2 2/3 copies across, 2 1/2 down
    // Zero width and a null picture must both leave the target as it was.
    drawImageTiled(painter, &tile, 0, 0, 0, 5);
    drawImageTiled(painter, nullptr, 0, 0, 20, 12);
    painter.end();
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 5 && x < 13 && y >= 4 && y < 9;
            const QRgb expected = inside ? tile.bitmap().pixel((x - 5) % 3, (y - 4) % 2) : kClear;
            EXPECT_EQ(target.pixel(x, y), expected) << x << "," << y;
        }
    }
}

}  // namespace

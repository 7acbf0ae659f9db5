/*
 * Draws with Canvas on small pictures in memory and compares the pixels, or the positions it works
 * out, with expected values. Where pixels are checked, the painter and the canvas have finished
 * before the picture is read. Canvas keeps an origin, colour, font and clip on top of a borrowed
 * QPainter; the origin shifts the coordinates passed in, while the clip is given in picture
 * coordinates. The last test checks that the painter has its own state back once the canvas is
 * destroyed.
 */
#include "platform/Image.h"
#include "platform/QtText.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/DrawingTestSupport.h"
#include "ui/toolkit/FontRef.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace quorvalen;

namespace {

// Compares the whole ARGB value, so the colour must include its alpha byte, and a pixel blended at
// an edge does not count.
int countPixels(const QImage& picture, QRgb colour) {
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            count += picture.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

TEST(CanvasTest, FillRectFillsExactlyTheAskedPixels) {
    struct Case {
        QPoint origin;
        QRect asked;  // x, y, w, h
        QRect filled;
    };
    // The filled rectangle is the asked one moved by the origin: (-5, 2) from an origin of (20,
    // 10) lands on (15, 12). A width of zero or a negative height fills nothing.
    const Case cases[] = {
        {{0, 0}, {0, 0, 10, 5}, {0, 0, 10, 5}},
        {{3, 4}, {0, 0, 10, 5}, {3, 4, 10, 5}},
        {{20, 10}, {-5, 2, 1, 1}, {15, 12, 1, 1}},
        {{0, 0}, {5, 5, 0, 4}, {}},
        {{0, 0}, {5, 5, 4, -1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.width());
        QImage picture = blankPicture(40, 30);
        {
            // The painter lives in its own block because it has to finish before the picture is
            // read below.
            QPainter painter(&picture);
            Canvas canvas(painter, picture.rect());
            canvas.setOrigin(c.origin.x(), c.origin.y());
            canvas.setColor(0xAB2080C0);
            EXPECT_EQ(canvas.color(), 0x2080C0u);  // the top byte is not a colour
            canvas.fillRect(c.asked.x(), c.asked.y(), c.asked.width(), c.asked.height());
        }
        // The count and the bounds belong together: bounds alone would also accept an outline. A
        // 10 x 5 fill must give 50 pixels, and an empty QRect gives 0.
        EXPECT_EQ(countPixels(picture, 0xFF2080C0), c.filled.width() * c.filled.height());
        EXPECT_EQ(inkBounds(picture), c.filled);
    }
}

TEST(CanvasTest, TextAnchorsPerFlag) {
    QImage picture = blankPicture(10, 10);
    QPainter painter(&picture);
    Canvas canvas(painter, picture.rect());
    // The origin (5, 7) plus the point (100, 50) gives the (105, 57) that the rows start from.
    canvas.setOrigin(5, 7);
    const String text("Wide text");
    const int w = canvas.font().width(text);
    const int h = canvas.font().height();
    const int a = canvas.font().ascent();
    ASSERT_GT(w, 20);
    // With an even width, rounding the half up or down would give the same place. For a width of
    // 61 the centred text starts 30 pixels to the left of the point, not 31.
    ASSERT_EQ(w % 2, 1) << "an odd width shows how the half is rounded";
    using C = Canvas;
    struct Case {
        int flags;
        QPoint topLeft;
    };
    // Flags may contradict each other, so the rows fix the precedence: left before right before
    // centre, and baseline before top before bottom. No flags at all means left and top.
    const Case cases[] = {
        {0, {105, 57}},
        {C::AnchorLeft | C::AnchorTop, {105, 57}},
        {C::AnchorRight, {105 - w, 57}},
        {C::AnchorCentre, {105 - w / 2, 57}},
        {C::AnchorLeft | C::AnchorRight | C::AnchorCentre, {105, 57}},  // left wins
        {C::AnchorRight | C::AnchorCentre, {105 - w, 57}},
        {C::AnchorBottom, {105, 57 - h}},
        {C::AnchorTop | C::AnchorBottom, {105, 57}},  // top wins
        {C::AnchorBaseline, {105, 57 - a}},
        {C::AnchorBaseline | C::AnchorTop | C::AnchorBottom, {105, 57 - a}},
        {C::AnchorMiddle, {105, 57}},  // not offered for text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canvas.textTopLeft(text, 100, 50, c.flags), c.topLeft) << c.flags;
    }
}

TEST(CanvasTest, TextIsDrawnBelowItsTopLeftPointNotOnIt) {
    // The painter writes on the baseline; the canvas's point is the top of the line box.
    const String text("Wide text");  // no descenders: the ink ends on the baseline
    // Two pairs cover both ways of finding the baseline: from the top of the line box plus the
    // ascent, and directly from the point.
    for (int flags : {Canvas::AnchorTop | Canvas::AnchorRight, Canvas::AnchorBaseline | Canvas::AnchorLeft}) {
        SCOPED_TRACE(flags);
        QImage picture = blankPicture(300, 80);
        int ascent = 0;
        int width = 0;
        {
            QPainter painter(&picture);
            Canvas canvas(painter, picture.rect());
            // The metrics are taken from the canvas's own font, as the canvas is gone when they
            // are needed below.
            ascent = canvas.font().ascent();
            width = canvas.font().width(text);
            canvas.drawText(text, 150, 30, flags);
        }
        const QRect ink = inkBounds(picture);
        const int left = (flags & Canvas::AnchorRight) != 0 ? 150 - width : 150;
        const int baseline = (flags & Canvas::AnchorBaseline) != 0 ? 30 : 30 + ascent;
        // Glyphs may start or end slightly inside or outside their advance width, hence the
        // tolerance of two pixels.
        EXPECT_NEAR(ink.left(), left, 2);
        EXPECT_NEAR(ink.right(), left + width - 1, 2);
        // Ink that rests on a baseline at y = 30 has its last row at 29.
        EXPECT_NEAR(ink.bottom(), baseline - 1, 1);
        EXPECT_GE(ink.top(), baseline - ascent);
    }
}

TEST(CanvasTest, EllipsisCutsToTheWidthAndNeverSplitsAPair) {
    const FontRef font = defaultFont();
    const String text = String("Long status text with a pair ") +
                        fromQString(QStringLiteral("\U0001F600\U0001F600")) + String(" and more");
    const int full = font.width(text);
    // The text is cut only when it is wider than the limit; an exact fit stays whole.
    EXPECT_EQ(Canvas::ellipsisText(text, font, full), text);
    EXPECT_EQ(Canvas::ellipsisText(text, font, 10000), text);
    // The dots are returned even where they do not fit, so the result can be wider than the width
    // asked for.
    EXPECT_EQ(Canvas::ellipsisText(text, font, 0), String("..."));
    const String dots("...");
    // Going through each width below the full one moves the cut along the text, past both
    // surrogate pairs.
    for (int width = 0; width < full; ++width) {
        SCOPED_TRACE(width);
        const String cut = Canvas::ellipsisText(text, font, width);
        ASSERT_TRUE(cut.endsWith(dots));
        const String kept = cut.substring(0, cut.length() - 3);
        ASSERT_TRUE(text.startsWith(kept));
        // With nothing kept, only the dots are left, and those may exceed the width.
        if (!kept.isEmpty()) {
            EXPECT_LE(font.width(cut), width);
            EXPECT_FALSE(kept.charAt(kept.length() - 1) >= 0xD800 &&
                         kept.charAt(kept.length() - 1) <= 0xDBFF);
        }
        // The next unit (or the whole pair) would not fit.
        int next = kept.length() + 1;
        // The unit at next - 1 is the first one dropped. If it opens a surrogate pair, both halves
        // count as one step: the pair starts at index 29, so with 29 units kept, next goes from 30
        // to 31.
        if (next < text.length() && text.charAt(next - 1) >= 0xD800 && text.charAt(next - 1) <= 0xDBFF) {
            ++next;
        }
        // Shows that the cut keeps as much as possible. At the end of the text there is no longer
        // cut to compare with.
        if (next < text.length()) {
            EXPECT_GT(font.width(text.substring(0, next) + dots), width);
        }
    }
}

TEST(CanvasTest, EllipsisTextStaysInItsRectangleAndShowsTheAmpersand) {
    // Each call draws on a fresh picture, so two results can be compared pixel by pixel.
    auto draw = [](const String& text, bool ellipsis) {
        QImage picture = blankPicture(200, 40);
        QPainter painter(&picture);
        {
            Canvas canvas(painter, picture.rect());
            canvas.setOrigin(10, 5);
            if (ellipsis) {
                canvas.drawTextEllipsis(text, Rect{0, 0, 80, 20});
            } else {  // the same rectangle, the same clip, no ellipsis
                canvas.drawTextInRect(Rect{0, 0, 80, 20}, text);
            }
        }
        // The painter is still active here, as it was declared outside the canvas's block; it has
        // to end before the picture is handed out.
        painter.end();
        return picture;
    };
    const String longText("Somebody & somebody else are away for the weekend");
    const QRect ink = inkBounds(draw(longText, true));
    EXPECT_TRUE(QRect(10, 5, 80, 20).contains(ink)) << ink.x() << "," << ink.width();
    // Drawing must cut at the same place as ellipsisText() with the default font and the
    // rectangle's width of 80, so this also relies on a new canvas starting with the default font.
    EXPECT_EQ(draw(longText, true), draw(Canvas::ellipsisText(longText, defaultFont(), 80), false));

    // "&" is a character, not a mnemonic marker: the short text is drawn as it stands.
    EXPECT_EQ(draw(String("Tom & Jo"), true), draw(String("Tom & Jo"), false));
    EXPECT_NE(draw(String("a&b"), true), draw(String("ab"), true));
}

TEST(CanvasTest, TextInRectIsClippedAndTheClipComesBack) {
    QImage picture = blankPicture(200, 40);
    {
        QPainter painter(&picture);
        Canvas canvas(painter, QRect(0, 0, 200, 40));
        canvas.setOrigin(10, 10);
        canvas.drawTextInRect(Rect{0, 0, 30, 8}, String("Clipped text that is long"));
        EXPECT_EQ(canvas.clip(), QRect(0, 0, 200, 40));
        // With the origin at (10, 10) the square covers x from 160 to 164, so it can only appear
        // if the text's clip has been lifted.
        canvas.fillRect(150, 0, 5, 5);  // outside the text's rectangle: drawn again
    }
    const QRect ink = inkBounds(picture);
    EXPECT_EQ(ink.left(), 10);
    EXPECT_EQ(ink.top(), 10);
    // The clip is 8 pixels high from y = 10, so its last row is 17.
    EXPECT_EQ(ink.bottom(), 17);
    EXPECT_EQ(ink.right(), 164);
    // The copied strip covers x from 40 to 149. The text's clip ends at 39, so ink here would mean
    // that the text ran over.
    EXPECT_EQ(inkBounds(picture.copy(40, 0, 110, 40)), QRect());  // nothing between text and square
}

TEST(CanvasTest, ImageAnchorsPerFlag) {
    QImage solid(10, 6, QImage::Format_ARGB32);
    solid.fill(0xFFFF0000);
    const Image picture(solid);
    using C = Canvas;
    struct Case {
        int flags;
        QPoint topLeft;  // the point is (50, 40) from an origin of (3, 2)
    };
    // For the 10 x 6 picture, centre and middle take off half its size: (53 - 5, 42 - 3) is (48,
    // 39). Right takes off 10 and bottom 6. Unlike text, images do honour AnchorMiddle, but bottom
    // and top go before it.
    const Case cases[] = {
        {0, {53, 42}},
        {C::AnchorCentre | C::AnchorMiddle, {48, 39}},
        {C::AnchorLeft | C::AnchorRight, {53, 42}},  // left wins
        {C::AnchorRight | C::AnchorCentre, {43, 42}},
        {C::AnchorBottom, {53, 36}},
        {C::AnchorTop | C::AnchorBottom | C::AnchorMiddle, {53, 42}},  // top wins
        {C::AnchorBottom | C::AnchorMiddle, {53, 36}},
        {C::AnchorRight | C::AnchorBottom, {43, 36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        QImage target = blankPicture(100, 80);
        {
            QPainter painter(&target);
            Canvas canvas(painter, target.rect());
            canvas.setOrigin(3, 2);
            EXPECT_EQ(canvas.imageTopLeft(&picture, 50, 40, c.flags), c.topLeft);
            canvas.drawImage(&picture, 50, 40, c.flags);
            // A null image draws nothing; the bounds and the count of 60 below would show it
            // otherwise.
            canvas.drawImage(nullptr, 0, 0, 0);
        }
        EXPECT_EQ(inkBounds(target), QRect(c.topLeft, QSize(10, 6)));
        EXPECT_EQ(countPixels(target, 0xFFFF0000), 60);
    }
}

TEST(CanvasTest, PainterStateIsGivenBackWhenTheCanvasGoes) {
    QImage picture = blankPicture(20, 20);
    QPainter painter(&picture);
    // Font and pen differ from those the canvas sets, so a missing restore cannot go unnoticed.
    const QFont font(QStringLiteral("DejaVu Serif"), 20);
    painter.setFont(font);
    painter.setPen(QColor(1, 2, 3));
    {
        Canvas canvas(painter, picture.rect());
        const FontRef big = FontRef::get(14, FontBold);
        canvas.setFont(big);
        canvas.setFont(FontRef());  // no font: nothing changes
        EXPECT_EQ(canvas.font(), big);
        canvas.setColor(0x00FF00);
        canvas.setClip(QRect(0, 0, 5, 5));
        // The canvas hands font and colour to the painter as soon as they are set, not at the next
        // drawing call.
        EXPECT_EQ(painter.font(), canvas.font().font());
        EXPECT_EQ(painter.pen().color(), QColor(0, 255, 0));
    }
    EXPECT_EQ(painter.font(), font);
    EXPECT_EQ(painter.pen().color(), QColor(1, 2, 3));
    // The painter had no clip before, so clipping must be off again, not merely widened.
    EXPECT_FALSE(painter.hasClipping());
}

}  // namespace

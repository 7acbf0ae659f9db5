/*
 * Checks how FormattedText breaks runs of text into lines, places their pieces by alignment and
 * scroll offset, and paints them. The layout and placing tests use FakeTextMetrics, so each
 * expected number can be worked out by hand; the painting test uses real fonts and looks at the
 * pixels. The order is append, layout, setRect, then placedPieces or paint. Alignment, scroll
 * offset and rectangle can change afterwards without a new layout.
 */
#include "platform/QtText.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/DrawingTestSupport.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/FormattedText.h"
#include "ui/toolkit/TextMetrics.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <map>
#include <string>
#include <vector>

using namespace quorvalen;

namespace {

/// Fixed advances: every unit of a font is equally wide, so breaks can be worked out by hand. The regular
/// font has 10-pixel units and 16-pixel lines (ascent 12), the bold one 12-pixel units and 20-pixel
/// lines (ascent 15).
class FakeTextMetrics final : public TextMetrics {
public:
    struct Font {
        int advance, height, ascent;
    };
    FakeTextMetrics() {
        fonts_[regular.entry()] = {10, 16, 12};
        fonts_[bold.entry()] = {12, 20, 15};
    }
    // Only the length counts, neither the text nor the start, so a space or a newline is as wide
    // as a letter.
    int width(const FontRef& font, const String&, int, int length) const override {
        return of(font).advance * length;
    }
    int height(const FontRef& font) const override { return of(font).height; }
    int ascent(const FontRef& font) const override { return of(font).ascent; }

    // These references keep both entries alive while fonts_ uses their addresses as keys. As
    // members with initialisers they are ready before the constructor's body fills the map.
    const FontRef regular = FontRef::get(9, FontRegular);
    const FontRef bold = FontRef::get(9, FontBold);

private:
    // A font other than these two makes at() throw, so a layout that asks for a wrong font cannot
    // go unnoticed.
    const Font& of(const FontRef& font) const { return fonts_.at(font.entry()); }
    std::map<CachedFont*, Font> fonts_;
};

/// The lines as text, pieces separated by "|". Empty pieces (what is left of a run after its last break)
/// take no room and are left out.
std::vector<std::string> linesOf(const FormattedText& block) {
    std::vector<std::string> out;
    for (const FormatLine& line : block.lines()) {
        std::string text;
        for (const FormatElement& piece : line) {
            // Skipping before the separator is added keeps stray "|" out. A line of nothing but
            // empty pieces still comes out as "", which the empty paragraph needs.
            if (piece.length == 0) {
                continue;
            }
            if (!text.empty()) {
                text += "|";
            }
            text += block.text().substring(piece.start, piece.start + piece.length).toUtf8();
        }
        out.push_back(text);
    }
    return out;
}

TEST(FormattedTextTest, LineBreaking) {
    const FakeTextMetrics metrics;
    struct Run {
        const char* text;
        bool bold;
    };
    struct Case {
        const char* name;
        std::vector<Run> runs;
        // Zero or less turns wrapping off.
        int width;
        // Zero sets no limit; otherwise the text past the last allowed line is dropped.
        int maxLines;
        std::vector<std::string> lines;
    };
    // A word is measured with the space after it: "one two " takes 80 pixels and fits 80, but not
    // 79. A newline takes room as well: "one two" is 70 wide, yet wraps at 75 because the newline
    // makes it 80. A word too wide for a line is cut where the width ends, and at width 5, where
    // not even one unit fits, an empty line comes first and then one unit a line. With two runs,
    // "Na" and "me " need 24 + 30 = 54 pixels, so they share a line at 60 and part at 40.
    const std::vector<Case> cases = {
        {"room for 'a ' but not 'a b'", {{"a b", false}}, 25, 0, {"a ", "b"}},
        {"spaces at a break stay above", {{"one two three", false}}, 80, 0, {"one two ", "three"}},
        {"the space counts", {{"one two three", false}}, 79, 0, {"one ", "two ", "three"}},
        {"no width: only newlines break",
         {{"one two three\nfour five", false}},
         0,
         0,
         {"one two three", "four five"}},
        {"negative width too", {{"one two three", false}}, -5, 0, {"one two three"}},
        {"a word wider than the width is split", {{"abcdefgh", false}}, 25, 0, {"ab", "cd", "ef", "gh"}},
        {"a long word after a short one", {{"go abcdefgh", false}}, 45, 0, {"go ", "abcd", "efgh"}},
        {"one unit wider than the width", {{"ab", false}}, 5, 0, {"", "a", "b"}},
        {"line limit", {{"aa bb cc dd ee", false}}, 30, 2, {"aa ", "bb "}},
        {"line limit in a split word", {{"abcdefgh", false}}, 25, 3, {"ab", "cd", "ef"}},
        {"newline that fits", {{"ab\ncd", false}}, 1000, 0, {"ab", "cd"}},
        {"empty paragraph", {{"ab\n\ncd", false}}, 1000, 0, {"ab", "", "cd"}},
        // The newline still ends its line when the text before it wraps.
        {"newline after a wrap", {{"one two\nsix", false}}, 75, 0, {"one ", "two", "six"}},
        {"newline after a split", {{"abcdefg\nhi", false}}, 35, 0, {"abc", "def", "g", "hi"}},
        {"two runs on one line", {{"Name", true}, {" is away", false}}, 1000, 0, {"Name| is away"}},
        {"two runs wrapped", {{"Name", true}, {" is away now", false}}, 100, 0, {"Name| is ", "away |now"}},
        {"runs share a line while they fit", {{"Na", true}, {"me is", false}}, 60, 0, {"Na|me ", "is"}},
        {"a word may break where its runs meet",
         {{"Na", true}, {"me is", false}},
         40,
         0,
         {"Na", "me ", "is"}},
        {"no runs", {}, 100, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormattedText block;
        for (const Run& run : c.runs) {
            block.append(String(run.text), run.bold ? 0x000000 : 0x808080,
                         run.bold ? metrics.bold : metrics.regular);
        }
        block.setMaxLines(c.maxLines);
        // The width goes in and comes back unchanged; layout replaces the height, here -1, with
        // the sum of the line heights.
        QSize size(c.width, -1);
        block.layout(&size, metrics);
        EXPECT_EQ(linesOf(block), c.lines);
        int height = 0;
        for (const FormatLine& line : block.lines()) {
            height += line.height;
            int width = 0;
            for (const FormatElement& piece : line) {
                width += piece.width;
                // In "ab\ncd" the piece "ab" is 20 + 10 = 30 wide. The fixed 10 is the regular
                // font's unit, so a case with a newline in a bold run would need 12. For the last
                // piece the index is one past the text, where charAt must not answer with a
                // newline.
                EXPECT_EQ(piece.width,
                          metrics.width(piece.font, block.text(), piece.start, piece.length) +
                              (block.text().charAt(piece.start + piece.length) == u'\n' ? 10 : 0))
                    << "a piece is as wide as its text, the newline after it counted";
            }
            EXPECT_EQ(line.width, width);
        }
        EXPECT_EQ(size.height(), height);
        EXPECT_EQ(size.width(), c.width);
    }
}

TEST(FormattedTextTest, LinesTakeTheTallestFontAndPiecesTheirRunsLooks) {
    const FakeTextMetrics metrics;
    FormattedText block;
    block.append(String("Name"), 0x101010, metrics.bold);
    block.append(String(" is away now"), 0x808080, metrics.regular);
    // "Name" (48) and " is " (40) fill 88 of the 100 pixels, so "away now" goes to a second line
    // that holds the regular font alone.
    QSize size(100, 0);
    block.layout(&size, metrics);
    ASSERT_EQ(block.lines().count(), 2);
    EXPECT_EQ(block.lines()[0].height, 20);
    EXPECT_EQ(block.lines()[0].ascent, 15);
    EXPECT_EQ(block.lines()[1].height, 16);
    EXPECT_EQ(block.lines()[1].ascent, 12);
    // 20 for the mixed line and 16 for the regular one.
    EXPECT_EQ(size.height(), 36);
    EXPECT_EQ(block.lines()[0][0].colour, 0x101010u);
    EXPECT_EQ(block.lines()[0][1].colour, 0x808080u);
    EXPECT_EQ(block.lines()[0][1].font, metrics.regular);

    block.layout(nullptr, metrics);  // nothing happens
    // Without a size the lines of the layout before stay as they were.
    EXPECT_EQ(block.lines().count(), 2);
    size = QSize(1000, 0);
    block.layout(&size, metrics);  // a new layout replaces the lines
    EXPECT_EQ(block.lines().count(), 1);
}

TEST(FormattedTextTest, PiecesReadLeftToRightInEveryAlignment) {
    const FakeTextMetrics metrics;
    FormattedText block;
    block.append(String("Name"), 0, metrics.bold);        // 48 pixels
    block.append(String(" status"), 0, metrics.regular);  // 70 pixels
    QSize size(200, 0);
    block.layout(&size, metrics);
    // The rectangle is left, top, right, bottom: 200 pixels wide, the same as the layout's width,
    // which the expected positions depend on.
    block.setRect({10, 10, 210, 40});
    struct Case {
        int alignment;
        int first, second;
    };
    // Right: the line ends at the right edge (200 - 118 = 82); centre: equal room on both sides (41).
    for (const Case& c : {Case{FormattedText::AlignLeft, 0, 48}, Case{FormattedText::AlignRight, 82, 130},
                          Case{FormattedText::AlignCentre, 41, 89}}) {
        SCOPED_TRACE(c.alignment);
        block.setAlignment(c.alignment);
        const Vector<FormattedText::PlacedPiece> placed = block.placedPieces();
        ASSERT_EQ(placed.count(), 2);
        // Positions count from the rectangle's corner, so a left-aligned line starts at 0 although
        // the rectangle starts at 10.
        EXPECT_EQ(placed[0].x, c.first);
        EXPECT_EQ(placed[1].x, c.second);
        EXPECT_EQ(placed[0].baseline, 15);  // the line's ascent: both pieces share its baseline
        EXPECT_EQ(placed[1].baseline, 15);
    }
}

TEST(FormattedTextTest, ScrollingSkipsOnlyLinesThatEndAboveTheOffset) {
    const FakeTextMetrics metrics;
    FormattedText block;
    block.append(String("one\ntwo\nthree\nfour"), 0, metrics.regular);  // four lines of 16 pixels
    QSize size(100, 0);
    block.layout(&size, metrics);
    block.setRect({0, 0, 100, 20});
    struct Case {
        int offset;
        std::vector<int> baselines;
    };
    // The lines start at 0, 16, 32 and 48, and a baseline is start + 12 - offset. At offset 17 the
    // second line gives 16 + 12 - 17 = 11 and the third 27, while the fourth would start at 31,
    // below the 20-pixel rectangle. Offset 100 is past the whole text, and nothing is placed.
    const Case cases[] = {
        {0, {12, 28}},       // the second line starts inside the rectangle, the third below it
        {16, {-4, 12, 28}},  // the first line ends exactly at the offset: drawn, clipped away
        {17, {11, 27}},      // now it ends above the offset: skipped
        {48, {-4, 12}},     {100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        block.setScrollOffset(c.offset);
        std::vector<int> baselines;
        for (const FormattedText::PlacedPiece& placed : block.placedPieces()) {
            baselines.push_back(placed.baseline);
        }
        EXPECT_EQ(baselines, c.baselines);
    }
}

/// Paints the block on white inside a canvas whose origin is (5, 5) and returns the picture.
QImage painted(const FormattedText& block, int width = 260, int height = 80) {
    QImage picture = blankPicture(width, height);
    QPainter painter(&picture);
    {
        // The canvas draws through the painter, so its block closes before the painter ends.
        Canvas canvas(painter, picture.rect());
        canvas.setOrigin(5, 5);
        block.paint(canvas);
        // paint has to leave origin and clip as it found them, or whatever is drawn next on the
        // canvas would be shifted or cut.
        EXPECT_EQ(canvas.origin(), QPoint(5, 5));
        EXPECT_EQ(canvas.clip(), picture.rect());
    }
    painter.end();
    return picture;
}

// Takes 0xFF0000 or 0x0000FF, without alpha; another colour gives an empty rectangle.
QRect inkOf(const QImage& picture, QRgb colour) {
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            // The pure colour and its anti-aliased edges, told apart by their hue.
            const bool red = qRed(pixel) > qBlue(pixel) + 60 && qRed(pixel) > qGreen(pixel) + 60;
            const bool blue = qBlue(pixel) > qRed(pixel) + 60 && qBlue(pixel) > qGreen(pixel) + 60;
            if ((colour == 0xFF0000 && red) || (colour == 0x0000FF && blue)) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

TEST(FormattedTextTest, PaintedRunsKeepTheirOrderAndStayInTheRectangle) {
    FormattedText block;
    block.append(String("Red words"), 0xFF0000, defaultBoldFont());
    block.append(String(" blue words"), 0x0000FF, defaultFont());
    QSize size(200, 0);
    // Without metrics passed in, the real fonts are measured, so the widths below are read from
    // the layout and not written as numbers.
    block.layout(&size);
    // The positions below hold for a single line, so both runs have to fit into 200 pixels.
    ASSERT_EQ(block.lines().count(), 1);
    const int lineWidth = block.lines()[0].width;
    block.setRect({20, 10, 220, 10 + size.height()});
    for (int alignment : {FormattedText::AlignLeft, FormattedText::AlignRight, FormattedText::AlignCentre}) {
        SCOPED_TRACE(alignment);
        block.setAlignment(alignment);
        const QImage picture = painted(block);
        const QRect red = inkOf(picture, 0xFF0000);
        const QRect blue = inkOf(picture, 0x0000FF);
        ASSERT_FALSE(red.isEmpty());
        ASSERT_FALSE(blue.isEmpty());
        EXPECT_LT(red.right(), blue.left());  // read left to right
        // 25 is the canvas origin 5 plus the rectangle's left edge 20; the rest is the free room
        // that the alignment puts before the line.
        const int left = 25 + (alignment == FormattedText::AlignRight    ? 200 - lineWidth
                               : alignment == FormattedText::AlignCentre ? (200 - lineWidth) / 2
                                                                         : 0);
        // The tolerance covers the gap between a glyph's ink and its advance, and the faint edges
        // inkOf passes over.
        EXPECT_NEAR(red.left(), left, 2);
        EXPECT_NEAR(blue.right(), left + lineWidth - 1, 3);
        EXPECT_TRUE(QRect(25, 15, 200, size.height()).contains(inkBounds(picture)));
    }

    // Text beyond the rectangle is clipped away.
    block.setAlignment(FormattedText::AlignLeft);
    // Now 40 x 4 pixels with the old layout kept: the line is larger than its rectangle, and only
    // clipping can hold the ink inside.
    block.setRect({20, 10, 60, 14});
    EXPECT_TRUE(QRect(25, 15, 40, 4).contains(inkBounds(painted(block))));
}

}  // namespace

/*
 * Checks the reference-counted font cache: when an entry is shared, made and dropped, how its key
 * and font follow from points, style and face, and how text is measured through a FontRef. The
 * lifetime test compares the cache's counters with readings taken at its start. The others hold
 * their references for as long as they read an entry, because an entry lives no longer than its
 * last reference.
 */
#include "platform/QtText.h"
#include "ui/toolkit/FontCache.h"
#include "ui/toolkit/FontRef.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>

using namespace quorvalen;

namespace {

TEST(FontCacheTest, OneEntryPerKeySharedUntilTheLastReferenceGoes) {
    // The counts are compared as differences, so fonts held elsewhere do no harm, except 9-point
    // bold itself: the first request below has to make it.
    const int entriesBefore = fontCacheSize();
    const uint64_t madeBefore = fontsMade();
    CachedFont* entry = nullptr;
    {
        FontRef first = defaultBoldFont();
        // The entry from getFont and the FontRef put around it add one reference together, not
        // two.
        FontRef second(getFont(9, FontBold, String()));
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(first, second);
        // A plain pointer that is not counted: it may be read only while one of the references
        // below lives.
        entry = first.entry();
        EXPECT_EQ(entry->refCount, 2);
        // The key is face, "@", points, ":" and style bits; an empty face leaves nothing before
        // the "@".
        EXPECT_EQ(entry->key, String("@9:1"));
        EXPECT_EQ(fontsMade(), madeBefore + 1);  // the second request was a hit
        EXPECT_EQ(fontCacheSize(), entriesBefore + 1);
        {
            const FontRef copy = second;  // NOLINT(performance-unnecessary-copy-initialization)
            // The copy raised the count from 2 to 3; the move hands over the reference of `second`
            // and leaves it at 3.
            FontRef moved = std::move(second);
            EXPECT_EQ(entry->refCount, 3);
            moved = first;  // the same entry: the count does not move
            EXPECT_EQ(entry->refCount, 3);
            moved = FontRef();
            EXPECT_EQ(entry->refCount, 2);
        }
        EXPECT_EQ(entry->refCount, 1);  // `second` was moved from
        EXPECT_TRUE(second.isNull());   // NOLINT(bugprone-use-after-move)
    }
    EXPECT_EQ(fontCacheSize(), entriesBefore);  // the entry went with its last reference
    const FontRef again = defaultBoldFont();
    EXPECT_EQ(fontsMade(), madeBefore + 2);  // and the next request makes a new one
    EXPECT_EQ(again.entry()->refCount, 1);
    // Releasing null has to return quietly; there is no result to compare.
    releaseFont(nullptr);
}

TEST(FontCacheTest, KeysSizesAndStyles) {
    struct Case {
        int points;
        int style;
        const char* face;
        const char* key;
        // For example 8 points give 10.67, so 11 pixels, and 7 points give 9.33, so 9.
        int pixels;  // points x 96 / 72, rounded
        bool bold, italic, underline;
    };
    // The number after the colon is the sum of the style bits: bold 1, italic 2, underline 4, so
    // italic with underline is 6.
    const Case cases[] = {
        {9, FontRegular, "", "@9:0", 12, false, false, false},
        {8, FontBold, "", "@8:1", 11, true, false, false},
        {10, FontItalic | FontUnderline, "", "@10:6", 13, false, true, true},
        {12, FontBold | FontItalic, "DejaVu Serif", "DejaVu Serif@12:3", 16, true, true, false},
        {7, FontUnderline, "DejaVu Sans Mono", "DejaVu Sans Mono@7:4", 9, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const FontRef font = FontRef::get(c.points, c.style, String(c.face));
        EXPECT_EQ(font.entry()->key, String(c.key));
        const QFont& made = font.entry()->font;
        EXPECT_EQ(made.pixelSize(), c.pixels);
        EXPECT_EQ(made.bold(), c.bold);
        EXPECT_EQ(made.italic(), c.italic);
        EXPECT_EQ(made.underline(), c.underline);
        // An empty face is the application's family; a named one is the face asked for.
        const QString family = *c.face == '\0' ? QApplication::font().family() : QString::fromUtf8(c.face);
        // QFontInfo tells the font really found, so the rows with a face need that family
        // installed.
        EXPECT_EQ(QFontInfo(made).family(), family);
        EXPECT_EQ(font.height(), QFontMetrics(made).height());
        EXPECT_EQ(font.ascent(), QFontMetrics(made).ascent());
        EXPECT_GT(font.height(), font.ascent());
    }
    // Same points and style, other face: another entry.
    EXPECT_NE(FontRef::get(9, FontRegular), FontRef::get(9, FontRegular, String("DejaVu Serif")));
}

TEST(FontCacheTest, FaceNamesAreCutTo31Units) {
    // Both names begin with the same 31 units, up to "Fac", and differ only after them.
    const String longName("DejaVu Sans Condensed Extra Face Names");  // 38 units
    const String otherTail("DejaVu Sans Condensed Extra FacXXXXXXX");
    const FontRef font = FontRef::get(9, FontRegular, longName);
    const FontRef other = FontRef::get(9, FontRegular, otherTail);
    const QString cut = toQString(longName.substring(0, 31));
    // The family asked for is compared, not the one found, as no font of that name has to exist.
    EXPECT_EQ(font.entry()->font.families(), QStringList{cut});
    EXPECT_EQ(other.entry()->font.families(), QStringList{cut});
    // The key keeps the whole name: two names that differ past the cut are two entries.
    EXPECT_EQ(font.entry()->key, longName + "@9:0");
    EXPECT_NE(font, other);
}

TEST(FontCacheTest, WidthsAreMeasuredWithoutAPaint) {
    const FontRef regular = defaultFont();
    const FontRef bold = defaultBoldFont();
    const String text("Status: away & busy");
    const QFontMetrics metrics(regular.entry()->font);
    EXPECT_EQ(textWidth(text, regular), metrics.horizontalAdvance(toQString(text)));
    EXPECT_GT(textWidth(text, bold), textWidth(text, regular));
    // Start 8 and length 4 pick "away" out of the text.
    EXPECT_EQ(regular.width(text, 8, 4), regular.width(String("away")));
    EXPECT_EQ(regular.width(text, 3, 0), 0);
    EXPECT_EQ(textWidth(String(), regular), 0);
    // Without a font there is nothing to measure with, and the answer is 0.
    EXPECT_EQ(textWidth(text, FontRef()), 0);
    EXPECT_EQ(FontRef().height(), 0);
}

}  // namespace

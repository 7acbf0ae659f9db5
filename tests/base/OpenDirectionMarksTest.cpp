#include "support/StringPrinter.h"

#include "base/OpenDirectionMarks.h"
#include "base/String.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvalen {
namespace {

// What a text leaves open is paired as the bidirectional algorithm pairs it, and `close` ends exactly that,
// innermost first: an override left open would reverse whatever follows the text.
TEST(OpenDirectionMarks, CloseEndsWhatTheTextLeftOpenInnermostFirst) {
    const struct {
        const char16_t* text;
        const char16_t* closing;
    } cases[] = {
        {u"plain text", u""},
        {u"Eve\u202E", u"\u202C"},
        {u"\u202A\u202B\u202D\u202E", u"\u202C\u202C\u202C\u202C"},
        // Ended by the text itself.
        {u"\u202Eabc\u202C def", u""},
        {u"\u2067a\u202Eb\u2069", u""},
        // A pop that ends nothing (none open, or an isolate innermost) ends nothing.
        {u"\u202C\u2069x\u202E", u"\u202C"},
        {u"\u202E\u2067a\u202C", u"\u2069\u202C"},
        // Inside out: the isolate's own override, then the isolate, then the override outside it.
        {u"\u202Ba\u2066b\u202Dc", u"\u202C\u2069\u202C"},
        // A paragraph ends everything opened before it.
        {u"\u202Ea\nb", u""},
        {u"\u202Ea\u2029b\u202B", u"\u202C"},
        {u"\u2068a\u0085b", u""},
    };
    for (const auto& c : cases) {
        OpenDirectionMarks open;
        const String text(c.text);
        for (const char16_t unit : text.units()) {
            open.read(unit);
        }
        EXPECT_EQ(open.isEmpty(), String(c.closing).isEmpty()) << text.toUtf8();
        EXPECT_EQ(String(open.close()), String(c.closing)) << text.toUtf8();
        EXPECT_TRUE(open.isEmpty()) << text.toUtf8();
        EXPECT_EQ(String(open.close()), String()) << text.toUtf8();
    }
}

// A copy that starts inside a sender's marks opens them again: `opened` names each mark still open, outermost
// first, and where it was read; `reversesText` tells whether the innermost one lays the text here out
// reversed (a right-to-left override, not one that an isolate or embedding opened inside ends the hold of).
TEST(OpenDirectionMarks, OpenedNamesWhatIsOpenAndWhereItOpened) {
    const struct {
        const char16_t* text;
        const char16_t* opened;
        std::vector<int> at;
        bool reversed;
    } cases[] = {
        {u"plain", u"", {}, false},
        {u"ab\u202Ecd", u"\u202E", {2}, true},
        {u"\u2068a\u202Eb\u202C\u202Bc", u"\u2068\u202B", {0, 5}, false},
        {u"\u202Ea\u2067b", u"\u202E\u2067", {0, 2}, false},
        {u"\u202Ea\u2067b\u2069c", u"\u202E", {0}, true},
        {u"\u202Ea\u202Db", u"\u202E\u202D", {0, 2}, false},
        {u"\u202Ea\u2029b", u"", {}, false},
    };
    for (const auto& c : cases) {
        OpenDirectionMarks open;
        const String text(c.text);
        for (int i = 0; i < text.length(); ++i) {
            open.read(text.charAt(i), i);
        }
        std::u16string units;
        std::vector<int> at;
        for (const OpenDirectionMarks::Opened& mark : open.opened()) {
            units += mark.unit;
            at.push_back(mark.at);
        }
        EXPECT_EQ(String(units), String(c.opened)) << text.toUtf8();
        EXPECT_EQ(at, c.at) << text.toUtf8();
        EXPECT_EQ(open.reversesText(), c.reversed) << text.toUtf8();
    }
}

// Which marks lay the text out follows the bidirectional algorithm's levels: each mark takes the next level
// of its direction above the one it opens in, none past 125. A mark that would go past it does nothing, and
// so do the embeddings and overrides opened after it until it ends (the pops meant for them end nothing):
// the last override within the depth still reverses the text, where the innermost mark read would say
// otherwise. From where the text starts (a paragraph's level, or an isolate's), and with the direction each
// first-strong isolate reads in, which sets its level.
TEST(OpenDirectionMarks, MarksPastTheDepthLimitDoNothing) {
    const auto repeated = [](const std::u16string& units, int times) {
        std::u16string text;
        for (int i = 0; i < times; ++i) {
            text += units;
        }
        return text;
    };
    const struct {
        const char* name;
        int startLevel;
        std::u16string text;
        bool rightToLeftIsolates;
        bool reversed;
        bool embeds;
    } cases[] = {
        {"80 overrides each with an embedding", 0, repeated(u"\u202E\u202A", 80), false, true, false},
        {"the same in an isolate", 2, repeated(u"\u202E\u202A", 80), false, true, false},
        {"then the embeddings past the depth end", 2, repeated(u"\u202E\u202A", 80) + repeated(u"\u202C", 37),
         false, true, false},
        {"and the override", 2, repeated(u"\u202E\u202A", 80) + repeated(u"\u202C", 38), false, false, false},
        {"down to 122", 2, repeated(u"\u202E\u202A", 80) + repeated(u"\u202C", 40), false, false, true},
        {"62 embeddings reach 124", 0, repeated(u"\u202A", 62) + u"\u202E", false, true, false},
        {"the 63rd goes past", 0, repeated(u"\u202A", 63) + u"\u202E", false, false, false},
        {"an override at 123", 0, repeated(u"\u202B", 61) + u"\u202E", false, true, true},
        // An isolate past the depth holds back what is opened inside it until it ends.
        {"isolates past the depth", 0, repeated(u"\u2067", 64) + u"\u202E", false, false, false},
        {"ended again", 0, repeated(u"\u2067", 64) + u"\u202E" + repeated(u"\u2069", 64) + u"\u202E", false,
         true, true},
        // A first-strong isolate at 123 takes 124 or 125 by the direction of its text.
        {"first strong, left to right", 123, u"\u2068\u202E", false, true, false},
        {"first strong, right to left", 123, u"\u2068\u202E", true, false, false},
        {"a paragraph's end", 0, repeated(u"\u202A", 70) + u"\n\u202E", false, true, true},
    };
    for (const auto& c : cases) {
        OpenDirectionMarks open(c.startLevel);
        for (const char16_t unit : c.text) {
            if (unit == 0x2068) {
                open.readFirstStrongIsolate(c.rightToLeftIsolates);
            } else {
                open.read(unit);
            }
        }
        EXPECT_EQ(open.reversesText(), c.reversed) << c.name;
        EXPECT_EQ(open.embedsLeftToRight(), c.embeds) << c.name;
        // What close gives ends them all, those past the depth too: read after them, the text is where it
        // started.
        OpenDirectionMarks after = open;
        for (const char16_t unit : open.close()) {
            after.read(unit);
        }
        EXPECT_FALSE(after.reversesText()) << c.name;
        EXPECT_TRUE(after.embedsLeftToRight()) << c.name;
    }
}

}  // namespace
}  // namespace quorvalen

/*
 * Checks the text helpers with tables of inputs and expected results. Each helper takes String
 * values and returns new ones, and text() turns the results into std::u16string so that gtest can
 * compare them with u"" literals. The tables mostly pin edge cases: a missing separator, an empty
 * input, overlapping matches and a replacement that contains the search text. The random helpers
 * have no fixed answer, so they are checked by length, alphabet and spread.
 */
#include "base/String.h"
#include "base/TextUtils.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace quorvalen;

namespace {

std::u16string text(const String& s) {
    return s.units();
}

TEST(TextUtilsTest, PartsBySeparator) {
    struct Case {
        std::u16string in, beforeColon, afterColon, word, fileName;
    };
    // Without a colon, textBeforeColon gives the whole input and textAfterColon gives nothing.
    // With several, the first one splits: "a:b:c" gives "a" and "b:c". firstWord ends at a space
    // if there is one and only otherwise at "@", so "john@host x" gives "john@host" but
    // "john@host" gives "john". fileNameOfPath takes what follows the last slash of either kind,
    // and is empty when there is no slash or nothing after it.
    const Case cases[] = {
        {u"host:5222", u"host", u"5222", u"host:5222", u""},
        {u"a:b:c", u"a", u"b:c", u"a:b:c", u""},
        {u"John Smith", u"John Smith", u"", u"John", u""},
        {u"john@host x", u"john@host x", u"", u"john@host", u""},
        {u"john@host", u"john@host", u"", u"john", u""},
        {u"", u"", u"", u"", u""},
        {u"C:\\dir\\file.txt", u"C", u"\\dir\\file.txt", u"C:\\dir\\file.txt", u"file.txt"},
        {u"/home/u/avatars/ab.png", u"/home/u/avatars/ab.png", u"", u"/home/u/avatars/ab.png", u"ab.png"},
        {u"dir\\sub/x", u"dir\\sub/x", u"", u"dir\\sub/x", u"x"},
        {u"folder/", u"folder/", u"", u"folder/", u""},
    };
    for (const Case& c : cases) {
        // Four checks share one row, so the trace is what tells which input failed.
        SCOPED_TRACE(String(c.in).toUtf8());
        EXPECT_EQ(text(textBeforeColon(String(c.in))), c.beforeColon);
        EXPECT_EQ(text(textAfterColon(String(c.in))), c.afterColon);
        EXPECT_EQ(text(firstWord(String(c.in))), c.word);
        EXPECT_EQ(text(fileNameOfPath(String(c.in))), c.fileName);
    }
}

TEST(TextUtilsTest, MarkersAndReplacing) {
    // The first end marker after the start wins, so the later "]]" is ignored.
    EXPECT_EQ(text(textBetween(String("[["), String("]]"), String("x[[y]]z]]"))), u"y");
    EXPECT_EQ(text(textBetween(String("[["), String("]]"), String("x]]y[[z"))),
              u"");  // end only before start
    EXPECT_EQ(text(textBetween(String("[["), String("]]"), String("x[[y"))), u"");
    EXPECT_EQ(text(textBetween(String("<"), String(">"), String("a<>b"))), u"");
    EXPECT_EQ(text(textAfter(String("="), String("k=v=w"))), u"v=w");
    EXPECT_EQ(text(textAfter(String("="), String("kv"))), u"");
    EXPECT_EQ(text(textAfter(String("kv"), String("kv"))), u"");

    // Matches are taken from the left and do not overlap: units 0 and 1 become "b", and the single
    // "a" left over is copied as it is.
    EXPECT_EQ(text(replaceAll(String("aaa"), String("aa"), String("b"))), u"ba");
    EXPECT_EQ(text(replaceAll(String("a.b.c"), String("."), String(".."))),
              u"a..b..c");  // not searched again
    EXPECT_EQ(text(replaceAll(String("abc"), String("x"), String("y"))), u"abc");
    EXPECT_EQ(text(replaceAll(String("xx"), String("x"), String())), u"");
    // An empty search text would match at every position; the input must come back unchanged.
    EXPECT_EQ(text(replaceAll(String("abc"), String(), String("y"))), u"abc");
}

TEST(TextUtilsTest, SplitKeepsInnerEmptyPiecesAndDropsAnEmptyLastOne) {
    struct Case {
        std::u16string in, separator;
        std::vector<std::u16string> pieces;
    };
    // Only one empty piece at the very end is dropped: "," has an empty piece on each side and
    // yields one, while "" yields none. An empty separator gives the whole text as a single piece.
    const Case cases[] = {
        {u"a,,b", u",", {u"a", u"", u"b"}},
        {u"a;b;", u";", {u"a", u"b"}},
        {u";a", u";", {u"", u"a"}},
        {u"", u",", {}},
        {u",", u",", {u""}},
        {u"a\r\nb\r\n", u"\r\n", {u"a", u"b"}},
        {u"abc", u"", {u"abc"}},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> pieces;
        for (const String& piece : splitString(String(c.in), String(c.separator))) {
            pieces.push_back(piece.units());
        }
        EXPECT_EQ(pieces, c.pieces) << String(c.in).toUtf8();
    }
}

TEST(TextUtilsTest, TextPlaceholdersFillTheFirstOccurrenceOfEach) {
    struct Case {
        std::u16string textTemplate, text, text2, text3, filled;
    };
    // One leading "-" is removed from the value: "-104" fills in as "104" and "--5" as "-5". A
    // value that is empty, or empty after that removal as with "-", leaves its placeholder
    // standing.
    const Case cases[] = {
        {u"Error %TEXT%", u"-104", u"", u"", u"Error 104"},
        {u"%TEXT% and %TEXT%", u"a", u"", u"", u"a and %TEXT%"},
        {u"%TEXT3%/%TEXT2%/%TEXT%", u"1", u"2", u"3", u"3/2/1"},
        {u"[%TEXT%]", u"", u"", u"", u"[%TEXT%]"},
        {u"[%TEXT%]", u"-", u"", u"", u"[%TEXT%]"},
        {u"[%TEXT%]", u"--5", u"", u"", u"[-5]"},
        {u"no placeholder", u"x", u"y", u"z", u"no placeholder"},
        {u"%TEXT2%", u"x", u"", u"", u"%TEXT2%"},
        {u"\u00e9 %TEXT%", u"\u20ac", u"", u"", u"\u00e9 \u20ac"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(fillTextPlaceholders(String(c.textTemplate), String(c.text), String(c.text2),
                                            String(c.text3))),
                  c.filled)
            << String(c.textTemplate).toUtf8();
    }
}

TEST(TextUtilsTest, PhoneNumbers) {
    EXPECT_EQ(text(normalizePhoneNumber(String("+1 (23) 4-5"))), u"+12345");
    // A "+" survives only at the front.
    EXPECT_EQ(text(normalizePhoneNumber(String("1+2"))), u"12");
    EXPECT_EQ(text(normalizePhoneNumber(String(u"\uff11+"))), u"");  // full-width digits are not digits
    EXPECT_EQ(text(digitsOnly(String("a1b2"))), u"12");
}

TEST(TextUtilsTest, RandomStringsUseTheWholeAlphabet) {
    const std::u16string alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    EXPECT_EQ(randomString(20).length(), 20);
    std::set<char16_t> seen;
    for (int i = 0; i < 50; ++i) {
        const String drawn = randomString(40);
        for (char16_t u : drawn.units()) {
            // ASSERT leaves the test at the first foreign character instead of reporting up to
            // 2000 of them.
            ASSERT_NE(alphabet.find(u), std::u16string::npos);
            seen.insert(u);
        }
    }
    EXPECT_EQ(seen.size(), alphabet.size());  // 2000 draws miss one of 62 letters with odds below 1e-12
    EXPECT_NE(randomString(20), randomString(20));
    EXPECT_EQ(text(randomStringFrom(3, String("x"))), u"xxx");
    // With no characters to draw from, the result is empty even though three were asked for.
    EXPECT_TRUE(randomStringFrom(3, String()).isEmpty());
    EXPECT_TRUE(randomString(0).isEmpty());
}

}  // namespace

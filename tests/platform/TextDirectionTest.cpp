#include "platform/TextDirection.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace quorvalen {
namespace {

// The direction of a text is that of its first letter of a strong direction, as the bidirectional algorithm
// finds a paragraph's: what stands in an isolate is passed over (a sender's isolated name decides nothing),
// a pop of an isolate the text did not open ends the search, and so does the end of the first paragraph.
TEST(TextDirection, TheFirstStrongLetterOutsideIsolatesDecides) {
    const struct {
        const char16_t* text;
        TextDirection direction;
    } cases[] = {
        {u"hello", TextDirection::LeftToRight},
        {u"\u05E9\u05DC\u05D5\u05DD hello", TextDirection::RightToLeft},
        {u"12: \u0645\u0631\u062D\u0628\u0627", TextDirection::RightToLeft},
        {u"[10:01] \u2068\u0645\u0631\u064A\u0645\u2069 hello", TextDirection::LeftToRight},
        {u"\u2068\u062F\u0627\u0648\u062F\u2069: \u2068hi\u2069", TextDirection::None},
        {u"\u2067\u2066x\u2069\u2069 \u05D0", TextDirection::RightToLeft},
        // Marks are no letters; an override does not change the letters' own direction.
        {u"\u202Egnp.exe", TextDirection::LeftToRight},
        {u"\u200F", TextDirection::RightToLeft},
        {u"123 !?", TextDirection::None},
        {u"", TextDirection::None},
        {u"x\u2069\u05D0", TextDirection::LeftToRight},
        {u"1\u2069\u05D0", TextDirection::None},
        {u"12\n\u05D0", TextDirection::None},
        {u"\U00010900 phoenician", TextDirection::RightToLeft},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(firstStrongDirection(cases[i].text), cases[i].direction) << "case " << i;
    }
}

// A first-strong isolate reads right to left when the first letter of a direction in it, outside the isolates
// it holds, is a right-to-left one; nested, each finds its own.
TEST(TextDirection, FirstStrongIsolatesReadInTheDirectionOfTheirFirstLetter) {
    const struct {
        const char16_t* text;
        std::vector<int> rightToLeft;
    } cases[] = {
        {u"\u2068abc\u2069 \u2068\u05D0\u2069", {6}},
        {u"\u2068\u2068a\u2069\u05D0\u2069", {0}},
        {u"\u2068\u2068\u05D0\u2069a\u2069", {1}},
        {u"\u2068\u2067x\u2069 12 \u202E\u0627", {0}},
        {u"\u2068 12 \u2069\u05D0", {}},
        {u"\u2068\u2068\u2068\u05D0", {2}},
        {u"\u2068 a\n\u2068\U00010900", {4}},
        {u"\u2066\u05D0\u2069", {}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(rightToLeftFirstStrongIsolates(cases[i].text), cases[i].rightToLeft) << "case " << i;
    }
}

}  // namespace
}  // namespace quorvalen

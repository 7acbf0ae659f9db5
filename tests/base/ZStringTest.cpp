/*
 * Pins down how ZString keeps length, capacity and the terminating NUL in step through
 * construction, growth, slicing, formatting and copying, and what its case-blind comparisons
 * return. Capacity includes the terminator, so n characters need n + 1. The tests read the fields
 * directly, because c_str() alone would not reveal a stale length or capacity.
 */
#include "base/ZString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZStringTest, DefaultAndTextConstruction) {
    ZString empty;
    EXPECT_EQ(empty.capacity, 128);
    EXPECT_EQ(empty.length, 0);
    EXPECT_STREQ(empty.c_str(), "");

    ZString udp("udp");
    EXPECT_EQ(udp.capacity, 4);
    EXPECT_EQ(udp.length, 3);
    EXPECT_EQ(udp.data[3], '\0');

    ZString null(static_cast<const char*>(nullptr));
    EXPECT_EQ(null.length, 0);
    EXPECT_STREQ(null.c_str(), "");
}

TEST(ZStringTest, GrowthKeepsContentAndTerminator) {
    ZString s;
    std::string text(200, 'x');
    s.AssignText(text.c_str());
    EXPECT_EQ(s.capacity, 201);
    EXPECT_EQ(s.length, 200);
    EXPECT_EQ(s.data[200], '\0');

    ZString t;
    t.AssignText(std::string(120, 'a').c_str());
    // The 120 characters fit the default 128, but 120 + 10 + 1 = 131 does not, so this append has
    // to grow the buffer and carry the old text over.
    t.Append(ZString("0123456789"));
    EXPECT_EQ(t.length, 130);
    EXPECT_EQ(t.capacity, 131);
    EXPECT_EQ(t.data[130], '\0');
    EXPECT_EQ(std::string(t.c_str()), std::string(120, 'a') + "0123456789");

    t.Reserve(10);
    EXPECT_EQ(t.capacity, 131);
    EXPECT_EQ(t.length, 130);
    EXPECT_EQ(std::string(t.data, 130), std::string(120, 'a') + "0123456789");

    ZString self("ab");
    // The source is the buffer being grown, so its text must survive until it has been copied.
    self.Append(self);
    EXPECT_STREQ(self.c_str(), "abab");
}

TEST(ZStringTest, SlicingConstructorsStayInsideTheSource) {
    ZString user("0123456789abcdefGHIJKLMNOPQRSTUV");
    EXPECT_STREQ(ZString::First16(user).c_str(), "0123456789abcdef");
    EXPECT_STREQ(ZString::Last(user, 16).c_str(), "GHIJKLMNOPQRSTUV");
    EXPECT_STREQ(ZString::Last(user, 100).c_str(), user.c_str());
    // A count beyond the length is cut to the whole text, and a negative one gives an empty
    // string.
    EXPECT_EQ(ZString::Last(user, -3).length, 0);

    ZString shortUser("abc");
    ZString first = ZString::First16(shortUser);
    EXPECT_EQ(first.length, 3);
    EXPECT_STREQ(first.c_str(), "abc");
}

TEST(ZStringTest, FormatGrowsInsteadOfOverflowing) {
    ZString s(8);
    // 16 + 1 + 5 = 22 characters do not fit the initial 8.
    int n = s.Format("%s-%d", "a long host name", 19302);
    EXPECT_EQ(n, 22);
    EXPECT_EQ(s.length, 22);
    EXPECT_STREQ(s.c_str(), "a long host name-19302");
    EXPECT_GE(s.capacity, 23);

    s.Format("%d", 7);
    EXPECT_STREQ(s.c_str(), "7");
    EXPECT_EQ(s.length, 1);
}

TEST(ZStringTest, CopiesAreDeep) {
    ZString a("first");
    ZString b(a);
    b.data[0] = 'F';
    EXPECT_STREQ(a.c_str(), "first");
    ZString c(2);
    c = a;
    EXPECT_STREQ(c.c_str(), "first");
    EXPECT_EQ(c.capacity, 6);
    const ZString* none = nullptr;
    // Assigning a null pointer leaves the old content in place.
    c = none;
    EXPECT_STREQ(c.c_str(), "first");
}

TEST(ZStringTest, EqualsNoCaseComparesTheCStringPart) {
    struct Case {
        ZString buffer;
        const char* text;
        bool equal;
    };
    // Comparison stops at the first NUL, so the 7-character buffer equals "udp"; null text equals
    // nothing.
    const Case cases[] = {
        {ZString("udp"), "UDP", true},    {ZString("udpx"), "UDP", false},
        {ZString("ud"), "UDP", false},    {ZString("udp\0tcp", 7), "udp", true},
        {ZString("udp"), nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.buffer.EqualsNoCase(c.text), c.equal) << c.buffer.c_str();
    }
}

TEST(ZStringTest, CompareNoCaseIsAnEqualityTest) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // The sign gives no sort order: "abc" and "abd" yield -1 either way round, and 1 appears where
    // the first text ends early.
    const Case cases[] = {
        {"abc", "ABC", 0},  {"abc", "ab", -1}, {"ab", "abc", 1},   {"abd", "abc", -1},
        {"abc", "abd", -1}, {"", "", 0},       {nullptr, "a", -2}, {"a", nullptr, -2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareNoCase(c.a, c.b), c.result) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
    }
}

}  // namespace

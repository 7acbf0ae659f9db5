/*
 * String is exercised as a sequence of UTF-16 units: building it from bytes or wide text, reading,
 * searching, editing, ordering and classifying it. Most results are unwrapped to a std::u16string,
 * which compares by length and so notices embedded zero units. Positions outside the text give
 * defined answers throughout, and these differ by method.
 */
#include "base/String.h"

#include <gtest/gtest.h>

#include <map>

using quorvalen::String;

namespace {

std::u16string units(const String& s) {
    return s.units();
}

// Each byte widens as a signed char: 0xE9 is -23 and becomes 0xFFE9, whose low byte gives 0xE9
// back. Such a unit is not the letter U+00E9, so byte strings and decoded text must not be mixed.
// An explicit length keeps embedded zeros, and a null pointer gives an empty string.
TEST(StringTest, BytesAreSignExtendedAndComeBackUnchanged) {
    const char raw[] = "\x63\x61\x66\xE9";
    String s(raw);
    ASSERT_EQ(s.length(), 4);
    EXPECT_EQ(s.charAt(3), 0xFFE9);
    EXPECT_EQ(std::string(s.c_str()), std::string(raw));
    EXPECT_EQ(String('\x80').charAt(0), 0xFF80);
    EXPECT_EQ(String("a\0b", 3).length(), 3);
    EXPECT_EQ(String("a\0b", 3).bytes(), std::string("a\0b", 3));
    EXPECT_EQ(String(static_cast<const char*>(nullptr)).length(), 0);
}

// The arguments are an offset and a count. A count past the end is cut, so 4 and 10 on six units
// give ef; a count of -1 takes the rest, and an offset at or past the end gives nothing.
TEST(StringTest, WideConstructorsTakeTheirRange) {
    EXPECT_EQ(units(String(u"abcdef", 2, 3)), u"cde");
    EXPECT_EQ(units(String(u"abcdef", 4, 10)), u"ef");
    EXPECT_EQ(units(String(u"abcdef", 1, -1)), u"bcdef");
    EXPECT_EQ(units(String(u"abcdef", 6, 1)), u"");
    EXPECT_EQ(units(String(u"abcdef", 9, 1)), u"");
    EXPECT_EQ(units(String(u"ab\0cd", 5)), std::u16string(u"ab\0cd", 5));
}

TEST(StringTest, CharAtAnswersFfffOutsideTheText) {
    String s(u"ab");
    EXPECT_EQ(s.charAt(0), u'a');
    EXPECT_EQ(s.charAt(2), 0xFFFF);
    EXPECT_EQ(s.charAt(-1), 0xFFFF);
    EXPECT_EQ(String().charAt(0), 0xFFFF);
}

// Only the end is clamped. A negative begin gives an empty string instead of counting from 0, as
// does a begin beyond the end.
TEST(StringTest, SubstringClampsAsDocumented) {
    String s(u"abcdef");
    struct Case {
        int begin;
        int end;
        const char16_t* expected;
    };
    for (const Case& c : {Case{2, 100, u"cdef"}, Case{3, 3, u""}, Case{-1, 2, u""}, Case{0, 6, u"abcdef"},
                          Case{4, 2, u""}}) {
        EXPECT_EQ(units(s.substring(c.begin, c.end)), c.expected) << c.begin << "," << c.end;
    }
    EXPECT_EQ(units(s.substring(6)), u"");
    EXPECT_EQ(units(s.substring(-1)), u"");
    EXPECT_EQ(units(s.substring(5)), u"f");
}

TEST(StringTest, SearchAndAffixes) {
    String s(u"abcabc");
    EXPECT_EQ(s.indexOf(String(u"")), 0);
    EXPECT_EQ(s.indexOf(String(u"ca")), 2);
    EXPECT_EQ(s.indexOf(String(u"bc"), 2), 4);
    EXPECT_EQ(s.indexOf(String(u"x")), -1);
    // The search runs backwards from the given position, which may lie past the end: from 2 the
    // match at 3 is out of reach and 0 is found.
    EXPECT_EQ(s.lastIndexOf(u'a', 100), 3);
    EXPECT_EQ(s.lastIndexOf(u'a', 2), 0);
    EXPECT_EQ(s.lastIndexOf(u'z', 5), -1);
    EXPECT_EQ(String().lastIndexOf(u'a', 0), -1);
    EXPECT_TRUE(s.startsWith(String()));
    EXPECT_TRUE(s.endsWith(String()));
    EXPECT_TRUE(s.startsWith(String(u"abc")));
    EXPECT_TRUE(s.endsWith(String(u"cabc")));
    // An affix longer than the text must be refused before any offset is worked out, since 2 - 3
    // would be negative.
    EXPECT_FALSE(String(u"ab").endsWith(String(u"xab")));
    EXPECT_FALSE(String(u"ab").startsWith(String(u"abc")));
}

// Only U+0020 is removed; tabs, line ends and no-break spaces stay.
TEST(StringTest, TrimRemovesOnlySpaces) {
    EXPECT_EQ(units(String(u"  a b  ").trim()), u"a b");
    EXPECT_EQ(units(String(u"\t ").trim()), u"\t");
    EXPECT_EQ(units(String(u"    ").trim()), u"");
    EXPECT_EQ(units(String(u"\u00a0x\r\n").trim()), u"\u00a0x\r\n");
}

TEST(StringTest, LowerCaseIsUnicodeAwareAndLocaleFree) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    for (const Case& c : {Case{u"ABC xyz", u"abc xyz"}, Case{u"\u00c9T\u00c9", u"\u00e9t\u00e9"},
                          Case{u"\u041f\u0420\u0418\u0412\u0415\u0422", u"\u043f\u0440\u0438\u0432\u0435\u0442"},
                          Case{u"\u0391\u0392", u"\u03b1\u03b2"}, Case{u"\xd83d\xde00", u"\xd83d\xde00"}}) {
        EXPECT_EQ(units(String(c.in).toLowerCase()), c.out);
    }
    // Units after an embedded U+0000 keep their case.
    String embedded(u"AB\0CD", 5);
    EXPECT_EQ(units(embedded.toLowerCase()), std::u16string(u"ab\0CD", 5));
}

// Units compare by number, so capitals precede small letters and B (0x42) is the first key in the
// map.
TEST(StringTest, OrderingIsUnsignedUnitByUnit) {
    EXPECT_TRUE(String(u"ab") < String(u"abc"));
    EXPECT_TRUE(String(u"abc") < String(u"b"));
    EXPECT_TRUE(String(u"Z") < String(u"a"));
    EXPECT_FALSE(String(u"a") < String(u"a"));
    EXPECT_TRUE(String(u"z") < String("\xE9"));  // a byte-string unit 0xFFE9 sorts after letters
    std::map<String, int> m{{String(u"b"), 1}, {String(u"B"), 2}, {String(u"a"), 3}};
    EXPECT_EQ(units(m.begin()->first), u"B");
}

TEST(StringTest, ConcatenationAndEditing) {
    EXPECT_EQ(units(String(u"n=") + -42), u"n=-42");
    EXPECT_EQ(units(String(u"n=") + 0), u"n=0");
    EXPECT_EQ(units(String(u"a") + u'\0'), std::u16string(u"a\0", 2));
    EXPECT_EQ(units(String(u"a") + "bc" + String(u"d")), u"abcd");
    String s(u"hello world");
    // The second argument is an end position and not a count: 0 to 5 replaces hello, while 3 to 3
    // removes nothing and inserts the comma.
    s.replace(0, 5, String(u"bye"));
    EXPECT_EQ(units(s), u"bye world");
    s.replace(3, 3, String(u","));
    EXPECT_EQ(units(s), u"bye, world");
    String lines(u"a\r\nb");
    // Only the line feed turns into a space; the carriage return stays.
    EXPECT_EQ(units(lines.newlinesToSpaces()), u"a\r b");
    String copy(lines);
    EXPECT_EQ(copy, lines);
    copy += u'x';
    EXPECT_NE(copy, lines);
}

// The narrow text from c_str must be rebuilt after an edit. The first pointer is not read again
// once the string has changed.
TEST(StringTest, CStrShadowIsRefreshedAndNotPartOfTheValue) {
    String s("abc");
    const char* first = s.c_str();
    EXPECT_STREQ(first, "abc");
    s += "def";
    EXPECT_STREQ(s.c_str(), "abcdef");
    String copy(s);
    EXPECT_EQ(copy, s);
    EXPECT_STREQ(copy.c_str(), "abcdef");
}

}  // namespace

namespace {

// Each part is one to three ASCII digits without sign, space or leading zero, though 0 itself is
// fine. A full-width digit fails.
TEST(StringTest, Ipv4AddressesAreFourCanonicalNumbersUpTo255) {
    const std::pair<std::u16string, bool> cases[] = {
        {u"10.0.0.1", true},   {u"255.255.255.255", true}, {u"0.0.0.0", true},       {u"300.1.1.1", false},
        {u"-5.1.1.1", false},  {u"1.1.1.-5", false},       {u"10.0.0.01", false},    {u"10.0.0", false},
        {u"10.0.0.1.", false}, {u"10..0.1", false},        {u"1.2.3.4.5", false},    {u" 1.2.3.4", false},
        {u"+1.2.3.4", false},  {u"1.2.3.4 ", false},       {u"1234.1.1.1", false},   {u"", false},
        {u"a.b.c.d", false},   {u"1.2.3.256", false},      {u"\uff11.2.3.4", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(String(text).isIpv4Address(), valid) << String(text).toUtf8();
    }
}

// The check looks at characters only: a plus may stand anywhere, and empty text passes, so callers
// needing a number must test for emptiness.
TEST(StringTest, PhoneNumbersAreDigitsAndPlus) {
    EXPECT_TRUE(String(u"+4930123").isPhoneNumber());
    EXPECT_TRUE(String(u"1+2").isPhoneNumber());
    EXPECT_TRUE(String().isPhoneNumber());
    EXPECT_FALSE(String(u"030 123").isPhoneNumber());
    EXPECT_FALSE(String(u"\uff11").isPhoneNumber());
}

}  // namespace

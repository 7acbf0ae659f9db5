#include "base/String.h"
#include "base/XmlEscape.h"

#include <gtest/gtest.h>

using namespace quorvalen;

namespace {

TEST(XmlEscapeTest, EscapesTheFiveMarkupCharacters) {
    EXPECT_EQ(xmlEscape(String(u"a&b'c>d<e\"f")).units(), u"a&amp;b&apos;c&gt;d&lt;e&quot;f");
    EXPECT_EQ(xmlEscape(String(u"&amp;")).units(), u"&amp;amp;");
    EXPECT_EQ(xmlEscape(String(u"plain text \u00e9\u20ac")).units(), u"plain text \u00e9\u20ac");
    EXPECT_EQ(xmlEscape(String()).units(), u"");
}

TEST(XmlEscapeTest, DropsWhatXmlForbidsAndKeepsTheRest) {
    // Servers close the stream on these, so a pasted control character must not end the session.
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {std::u16string(u"a\0b", 3), u"ab"},
        {u"\x01\x08\x0b\x0c\x0e\x1f", u""},
        {u"tab\tLF\nCR\r", u"tab\tLF\nCR\r"},
        {u"\xd83d\xde00", u"\xd83d\xde00"},        // a pair stays
        {u"x\xd83dy", u"xy"},                      // lone high
        {u"x\xde00y", u"xy"},                      // lone low
        {u"\xde00\xd83d", u""},                    // reversed pair
        {u"\xd83d\xd83d\xde00", u"\xd83d\xde00"},  // the first high is unpaired
        {u"<\x02>", u"&lt;&gt;"},
        {u"\ufffe\uffff\ufffd", u"\ufffd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xmlEscape(String(c.in)).units(), c.out) << testing::PrintToString(String(c.in).toUtf8());
    }
}

}  // namespace

/*
 * Checks both directions of character escaping with tables of cases: storedAttributeValue turns a
 * string into text for an attribute, and resolveCharacterReferences turns numeric references back
 * into characters, each tested apart from the other.
 */
#include "data/DataPrinters.h"
#include "data/StoredXmlText.h"

#include <gtest/gtest.h>

using namespace quorvalen;

namespace {

TEST(StoredXmlTextTest, AttributeValuesCarryControlCharactersAsReferences) {
    const struct {
        String text;
        const char* stored;
    } cases[] = {
        {String(u"plain"), "plain"},
        {String(u"it's <a&b> \"q\""), "it&apos;s &lt;a&amp;b&gt; &quot;q&quot;"},
        {String(u"one") + u'\r' + u'\n' + "two" + u'\t' + u'\0' + u'\x1F', "one&#13;&#10;two&#9;&#0;&#31;"},
        {String(u"&#10;"), "&amp;#10;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storedAttributeValue(c.text), String(c.stored)) << c.stored;
    }
    // Not text for the scanner: a lone surrogate goes, as in every other escaped value.
    EXPECT_EQ(storedAttributeValue(String(u"a") + char16_t(0xD800) + "b"), String("ab"));
}

// The result is not scanned a second time: in "&#38;#10;" the reference gives "&amp;", and the
// "#10;" behind it stays plain text instead of making a line feed. A reference that names no
// character comes back unchanged, such as &#1114112;, which is one past the last code point,
// U+10FFFF.
TEST(StoredXmlTextTest, ReferencesResolveOnceAndQuotesStayEntities) {
    const struct {
        const char* xml;
        String resolved;
    } cases[] = {
        {"a&#13;&#10;b", String(u"a") + u'\r' + u'\n' + "b"},
        {"&#x41;&#X42;&#x00063;", String(u"ABc")},
        {"&#39;&#34;&#38;&#60;&#62;", String("&apos;&quot;&amp;&lt;&gt;")},
        {"&#x1F600;", String(u"\U0001F600")},
        {"&amp;#10;", String("&amp;#10;")},
        {"&#xD800;&#1114112;&#;&#x;&#65&#-1;&#123456789;",
         String("&#xD800;&#1114112;&#;&#x;&#65&#-1;&#123456789;")},
        {"&#38;#10;", String("&amp;#10;")},
        {"&#", String("&#")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveCharacterReferences(String(c.xml)), c.resolved) << c.xml;
    }
}

}  // namespace

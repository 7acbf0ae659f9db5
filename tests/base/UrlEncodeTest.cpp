/*
 * Checks form encoding of URLs: a space becomes "+", letters, digits and a few marks stay, and
 * other characters become one lower-case %xx per UTF-8 byte, so a surrogate pair yields four
 * escapes.
 */
#include "base/String.h"
#include "base/UrlEncode.h"

#include <gtest/gtest.h>

using namespace quorvalen;

namespace {

TEST(UrlEncodeTest, FormEncoding) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"a b&c", u"a+b%26c"},
        {u"~x", u"~x"},
        {u"AZaz09!'()*-._~", u"AZaz09!'()*-._~"},
        {u"/?=%+", u"%2f%3f%3d%25%2b"},
        {u"\u00e9", u"%c3%a9"},
        {u"\u20ac", u"%e2%82%ac"},
        {u"\xd83d\xde00", u"%f0%9f%98%80"},
        {std::u16string(u"\0", 1), u"%00"},
        {u"", u""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(urlEncode(String(in)).units(), out) << String(in).toUtf8();
    }
    EXPECT_EQ(percentEncodeByte(0xAB).units(), u"%ab");
    // Bytes below 0x10 keep their leading zero.
    EXPECT_EQ(percentEncodeByte(0x0A).units(), u"%0a");
}

}  // namespace

#include "base/String.h"
#include "base/Utf8.h"

#include <gtest/gtest.h>

using quorvalen::String;

namespace {

std::string encode(const std::u16string& text) {
    return String(text).encodeUtf8().bytes();
}

std::u16string decode(const std::string& bytes) {
    return String::fromBytes(bytes).decodeUtf8().units();
}

struct RoundTrip {
    std::u16string text;
    std::string utf8;
};

TEST(Utf8Test, WellFormedTextRoundTrips) {
    const RoundTrip cases[] = {
        {u"", ""},
        {u"plain", "plain"},
        {u"\u00e9", "\xC3\xA9"},
        {u"\u20ac", "\xE2\x82\xAC"},
        {u"\u07ff\u0800\uffff", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {u"\xd83d\xde00", "\xF0\x9F\x98\x80"},     // U+1F600
        {u"\xdbff\xdfff", "\xF4\x8F\xBF\xBF"},     // U+10FFFF
        {u"\xd800\xdc00", "\xF0\x90\x80\x80"},     // U+10000
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const RoundTrip& c : cases) {
        EXPECT_EQ(encode(c.text), c.utf8);
        EXPECT_EQ(decode(c.utf8), c.text);
    }
}

TEST(Utf8Test, EncodedBytesAreAByteString) {
    String bytes = String(u"\u00e9").encodeUtf8();
    ASSERT_EQ(bytes.length(), 2);
    EXPECT_EQ(bytes.charAt(0), 0xFFC3);
    EXPECT_EQ(bytes.charAt(1), 0xFFA9);
}

TEST(Utf8Test, LoneSurrogatesEncodeAsReplacement) {
    EXPECT_EQ(encode(u"\xd83d"), "\xEF\xBF\xBD");
    EXPECT_EQ(encode(u"\xde00x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(encode(u"\xde00\xd83d"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8Test, IllFormedInputBecomesReplacementNeverTheDisguisedCharacter) {
    struct Case {
        std::string utf8;
        std::u16string text;
    };
    const Case cases[] = {
        {"\xC0\xBC", u"\ufffd\ufffd"},                  // overlong '<'
        {"\xE0\x80\xBC", u"\ufffd\ufffd\ufffd"},        // overlong 3-byte '<'
        {"\xF0\x80\x80\xBC", u"\ufffd\ufffd\ufffd\ufffd"},
        {"\xC3\x41\xA9", u"\ufffdA\ufffd"},             // ASCII inside a sequence
        {"\x80\x41", u"\ufffdA"},                       // stray continuation
        {"\xE2\x82", u"\ufffd"},                        // cut short at the end
        {"\xE2\x82x", u"\ufffdx"},
        {"\xFF\xFE", u"\ufffd\ufffd"},
        {"\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // past U+10FFFF
        {"\xED\xA0\xBD", u"\ufffd"},                    // lone encoded high surrogate
        {"\xED\xB8\x80z", u"\ufffdz"},                  // lone encoded low surrogate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.utf8), c.text) << testing::PrintToString(c.utf8);
    }
}

TEST(Utf8Test, CesuPairsFromOlderFilesStillDecode) {
    EXPECT_EQ(decode("\xED\xA0\xBD\xED\xB8\x80"), u"\xd83d\xde00");
    EXPECT_EQ(decode("a\xED\xA0\xBD\xED\xB8\x80z"), u"a\xd83d\xde00z");
}

// Long texts go through runs of ASCII taken sixteen at a time and through output blocks of some thousand
// units: a piece of every kind of sequence, repeated behind each length of ASCII prefix, puts every kind at
// every position of those runs and across block edges, and must come out as the piece does alone.
TEST(Utf8Test, LongTextsConvertAsTheirPiecesAtEveryAlignment) {
    const std::string piece =
        "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC0\xBC\xED\xA0\xBD\xED\xB8\x80"
        "0123456789abcdefghij\xE2\x82x\xD0\x9F \xD0\xB8 \xE4\xBD\xA0\xE5\xA5\xBD\xF4\x90\x80\x80";
    const std::u16string pieceText =
        u"ab\u00e9\u20ac\xd83d\xde00\ufffd\ufffd\xd83d\xde00"
        u"0123456789abcdefghij\ufffdx\u041f \u0438 \u4f60\u597d\ufffd\ufffd\ufffd\ufffd";
    // Text to encode: a lone surrogate and well-formed characters, and the bytes expected of it.
    const std::u16string encodePiece = u"ab\u00e9\u20ac\xd83d\xde00\xdc00 0123456789abcdefghij\u041f\u4f60";
    const std::string encodeBytes =
        "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD 0123456789abcdefghij\xD0\x9F\xE4\xBD\xA0";
    for (size_t prefix = 0; prefix < 40; ++prefix) {
        std::string bytes(prefix, 'p');
        std::u16string text(prefix, u'p');
        std::u16string plain(prefix, u'p');
        std::string plainBytes(prefix, 'p');
        for (int i = 0; i < 300; ++i) {
            bytes += piece;
            text += pieceText;
            plain += encodePiece;
            plainBytes += encodeBytes;
        }
        ASSERT_EQ(String::fromUtf8(bytes).units(), text) << "prefix " << prefix;
        ASSERT_EQ(decode(bytes), text) << "prefix " << prefix;
        ASSERT_EQ(String(plain).toUtf8(), plainBytes) << "prefix " << prefix;
        ASSERT_EQ(encode(plain), plainBytes) << "prefix " << prefix;
    }
}

// The converters work through long texts in pieces and copy ASCII runs many units at a time: a run of any
// length must end exactly where the next character starts, and a pair must come out whole wherever a piece
// ends, including between its two halves.
TEST(Utf8Test, LongRunsAndPairsConvertWholeWhereverTheyFall) {
    const std::string ascii =
        "The quick brown fox jumps over the lazy dog; 0123456789 <iq type='get' id='x'/>!";
    const std::u16string asciiText(ascii.begin(), ascii.end());
    for (size_t prefix = 0; prefix < 4; ++prefix) {
        std::u16string text(prefix, u'p');
        std::u16string decoded(prefix, u'p');
        std::string bytes(prefix, 'p');
        for (size_t run = 0; run <= ascii.size(); ++run) {
            text += asciiText.substr(0, run) + u"\u00e9\u20ac\xd83d\xde00\xdc00";
            decoded += asciiText.substr(0, run) + u"\u00e9\u20ac\xd83d\xde00\ufffd";
            bytes += ascii.substr(0, run) + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD";
        }
        for (int i = 0; i < 6000; ++i) {
            text += u"\xd83d\xde00";
            decoded += u"\xd83d\xde00";
            bytes += "\xF0\x9F\x98\x80";
        }
        text += u"\u4f60";
        decoded += u"\u4f60";
        bytes += "\xE4\xBD\xA0";
        ASSERT_EQ(String(text).toUtf8(), bytes) << "prefix " << prefix;
        ASSERT_EQ(encode(text), bytes) << "prefix " << prefix;
        ASSERT_EQ(String::fromUtf8(bytes).units(), decoded) << "prefix " << prefix;
        ASSERT_EQ(decode(bytes), decoded) << "prefix " << prefix;
    }
}

TEST(Utf8Test, ConvenienceFormsMatchTheByteStringForms) {
    std::u16string text = u"J\u00fcrgen \u041f \xd83d\xde00";
    EXPECT_EQ(String(text).toUtf8(), encode(text));
    EXPECT_EQ(String::fromUtf8(String(text).toUtf8()).units(), text);
}

}  // namespace

#include "support/ChunkedInputStream.h"

#include "base/String.h"
#include "base/Utf8Decoder.h"

#include <gtest/gtest.h>

using quorvalen::String;
using quorvalen::Utf8Decoder;
using testsupport::ChunkedInputStream;

namespace {

// Everything the decoder gives for the bytes, asking room units per call.
std::u16string decodeAll(const std::string& bytes, size_t chunk, int room) {
    ChunkedInputStream source(bytes, chunk);
    Utf8Decoder decoder;
    decoder.reset(&source);
    std::u16string out;
    std::u16string buffer(static_cast<size_t>(room) + 3, u'\0');
    for (;;) {
        int n = decoder.decode(buffer.data(), 3, room);
        if (n < 0) {
            return out;
        }
        EXPECT_GE(n, 1);
        EXPECT_LE(n, room);
        out.append(buffer, 3, static_cast<size_t>(n));
    }
}

TEST(Utf8DecoderTest, BlocksAndRoomNeverChangeTheResult) {
    // Each text must decode exactly as the whole-buffer decoder does, wherever the blocks are cut.
    const std::string texts[] = {
        "plain ascii",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80!",    // 2-, 3- and 4-byte forms
        "\xED\xA0\xBD\xED\xB8\x80 and \xED\xA0\xBDx",    // CESU-8 pair, then a lone half
        "\xC0\xBC\xE0\x80\xBC\xF4\x90\x80\x80\x80\xFF",  // overlong, past U+10FFFF, stray
        "\xC3\x41\xA9\xE2\x82",                          // ASCII inside a sequence, cut at the end
        "\xEF\xBB\xBF"
        "bom",
        "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98",
        "\xED\xA0\xBD\xED\xB8",  // CESU-8 pair cut by the end
    };
    for (const std::string& text : texts) {
        const std::u16string expected = String::fromBytes(text).decodeUtf8().units();
        for (size_t chunk = 1; chunk <= text.size() + 1; ++chunk) {
            for (int room : {1, 2, 3, 1000}) {
                EXPECT_EQ(decodeAll(text, chunk, room), expected)
                    << testing::PrintToString(text) << " chunk " << chunk << " room " << room;
            }
        }
    }
}

TEST(Utf8DecoderTest, ReturnsWhatIsBufferedBeforeReadingAgain) {
    ChunkedInputStream source(std::string(3000, 'x'), 4096);
    Utf8Decoder decoder;
    decoder.reset(&source);
    char16_t out[4096];
    EXPECT_EQ(decoder.decode(out, 0, 100), 100);
    EXPECT_EQ(decoder.decode(out, 0, 4096), Utf8Decoder::kBlockSize - 100);  // the rest of the block only
    EXPECT_EQ(source.reads(), 1);
    EXPECT_EQ(decoder.decode(out, 0, 4096), Utf8Decoder::kBlockSize);  // one block of the source at a time
    EXPECT_EQ(source.reads(), 2);
}

TEST(Utf8DecoderTest, EndsWithoutSourceOrWhenTheSourceFails) {
    Utf8Decoder decoder;
    char16_t out[8];
    EXPECT_EQ(decoder.decode(out, 0, 8), -1);

    ChunkedInputStream failing("ab", 1, /*failAtEnd=*/true);
    decoder.reset(&failing);
    EXPECT_EQ(decoder.decode(out, 0, 8), 1);
    EXPECT_EQ(decoder.decode(out, 0, 8), 1);
    EXPECT_EQ(decoder.decode(out, 0, 8), -1);
    EXPECT_EQ(decoder.decode(out, 0, 8), -1);
}

TEST(Utf8DecoderTest, NoRoomConsumesNothing) {
    ChunkedInputStream source("ab", 8);
    Utf8Decoder decoder;
    decoder.reset(&source);
    char16_t out[8];
    EXPECT_EQ(decoder.decode(out, 0, 0), 0);
    EXPECT_EQ(source.reads(), 0);
    EXPECT_EQ(decoder.decode(out, 0, 8), 2);
}

TEST(Utf8DecoderTest, ResetDropsWhatTheOldSourceLeftHalfDecoded) {
    // A cut sequence, or the second half of a pair that did not fit, must not reach the new source's text.
    const std::string leftovers[] = {"a\xF0\x9F", "\xF0\x9F\x98\x80"};
    for (const std::string& old : leftovers) {
        ChunkedInputStream first(old, 8);
        ChunkedInputStream second("\x98\x80z", 8);
        Utf8Decoder decoder;
        decoder.reset(&first);
        char16_t out[8];
        ASSERT_EQ(decoder.decode(out, 0, 1), 1);
        decoder.reset(&second);
        std::u16string rest;
        for (int n; (n = decoder.decode(out, 0, 8)) > 0;) {
            rest.append(out, static_cast<size_t>(n));
        }
        EXPECT_EQ(rest, u"\ufffd\ufffdz") << testing::PrintToString(old);
    }
}

}  // namespace

/*
 * Checks MD5 and SHA-1 against published test vectors, both through the one-call text forms and
 * through contexts fed in pieces. The two contexts behave differently after a result: the MD5 one
 * starts over by itself, while the SHA-1 one keeps its digest and must be reset before new input.
 * The last test fixes how text becomes bytes for hashing and how hexadecimal text is written.
 */
#include "base/HexText.h"
#include "base/Md5.h"
#include "base/Sha1.h"
#include "base/String.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorvalen;

namespace {

std::string hex(const unsigned char* bytes, int n) {
    return hexString(bytes, n).toUtf8();
}

TEST(HashTest, Md5Rfc1321Vectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [message, digest] : vectors) {
        EXPECT_EQ(md5Hex(String(message.c_str())).toUtf8(), digest);
        // Fed in uneven pieces, the same digest.
        Md5Context context;
        // Seven does not divide the 64-byte block, so pieces cross block borders: in the 80-byte
        // message the tenth piece covers bytes 63 to 69. The empty message gets no update at all.
        for (size_t i = 0; i < message.size(); i += 7) {
            md5Update(context, message.data() + i, std::min<size_t>(7, message.size() - i));
        }
        unsigned char out[16];
        md5Final(context, out);
        EXPECT_EQ(hex(out, 16), digest);
        // The context starts over after a result.
        md5Update(context, "abc", 3);
        // The same digest as for a fresh context proves that nothing of the earlier message is
        // left.
        md5Final(context, out);
        EXPECT_EQ(hex(out, 16), "900150983cd24fb0d6963f7d28e17f72");
    }
}

TEST(HashTest, Sha1Rfc3174Vectors) {
    const std::string quarter = "01234567012345670123456701234567";
    struct Vector {
        std::string piece;
        int repeat;
        std::string digest;
    };
    // The repeat count builds long messages from short pieces: a million single bytes, or ten
    // pieces of 64 bytes that each fill exactly one block.
    const Vector vectors[] = {
        {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {quarter + quarter, 10, "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
        {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    for (const Vector& v : vectors) {
        Sha1Context context;
        for (int i = 0; i < v.repeat; ++i) {
            ASSERT_TRUE(sha1Input(context, v.piece.data(), v.piece.size()));
        }
        unsigned char out[20];
        ASSERT_TRUE(sha1Result(context, out));
        EXPECT_EQ(hex(out, 20), v.digest);
        ASSERT_TRUE(sha1Result(context, out));  // asking again gives the same digest
        EXPECT_EQ(hex(out, 20), v.digest);
    }
    EXPECT_EQ(sha1Hex(String("abc")).toUtf8(), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(HashTest, Sha1InputAfterTheResultCorruptsTheContextUntilReset) {
    Sha1Context context;
    unsigned char out[20];
    ASSERT_TRUE(sha1Input(context, "ab", 2));
    ASSERT_TRUE(sha1Result(context, out));
    // Input after a result is refused and also spoils the context, so the result that could be had
    // before now fails as well. Only the reset clears this.
    EXPECT_FALSE(sha1Input(context, "c", 1));
    EXPECT_FALSE(sha1Result(context, out));
    sha1Reset(context);
    ASSERT_TRUE(sha1Input(context, "abc", 3));
    ASSERT_TRUE(sha1Result(context, out));
    EXPECT_EQ(hex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(HashTest, HexFormsHashTheLowBytesOfByteStrings) {
    // Text beyond ASCII is hashed as its UTF-8 only when the caller encodes it first.
    const String text(u"\u00e9");
    EXPECT_EQ(md5Hex(text.encodeUtf8()), md5Hex(String::fromBytes("\xC3\xA9")));
    // Unencoded, the one character is hashed as the single byte E9, whereas its UTF-8 form is the
    // two bytes C3 A9.
    EXPECT_EQ(md5Hex(text), md5Hex(String::fromBytes("\xE9")));
    // The given length carries the zero byte into the hash; stopping at it would give the digest
    // of "a" alone, which the next line rules out.
    EXPECT_EQ(sha1Hex(String("a\0b", 3)), sha1Hex(String::fromBytes(std::string("a\0b", 3))));
    EXPECT_NE(sha1Hex(String("a\0b", 3)), sha1Hex(String("a")));

    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(hexString(bytes, 4).toUtf8(), "000fa0ff");
    EXPECT_EQ(hexString(bytes, 0).toUtf8(), "");
    // The number is padded to eight lower-case digits.
    EXPECT_EQ(hex32(10).toUtf8(), "0000000a");
    EXPECT_EQ(hex32(0xDEADBEEF).toUtf8(), "deadbeef");
}

}  // namespace

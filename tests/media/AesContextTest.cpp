/*
 * Checks the AES-128 block functions against published answers and checks how a context tracks
 * what it was prepared for. A key is set with a direction value, where 1 allows encryption, 2
 * decryption and 3 both; the block calls then return 1 on success and 0 when the context does not
 * allow them. The tests share the hex helper, and contexts are prepared anew to show that nothing
 * leaks from one key to the next.
 */
#include "media/AesContext.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Block = std::array<uint8_t, 16>;

// Takes two digits per byte, so "69c4..." starts with 0x69, which is 105. It needs 32 digits: with
// 30, the last stoi gets an empty text and throws, while digits beyond 32 are ignored.
Block hex(const std::string& text) {
    Block block{};
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<uint8_t>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
    }
    return block;
}

}  // namespace

TEST(AesContext, KnownAnswersInBothDirections) {
    struct Case {
        const char* name;
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const std::vector<Case> cases = {
        {"FIPS-197 C.1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"SP 800-38A F.1.1 block 1", "2b7e151628aed2a6abf7158809cf4f3c", "6bc1bee22e409f96e93d7e117393172a",
         "3ad77bb40d7a3660a89ecaf32466ef97"},
        {"SP 800-38A F.1.1 block 2", "2b7e151628aed2a6abf7158809cf4f3c", "ae2d8a571e03ac9c9eb76fac45af8e51",
         "f5d3d58503b9699de785895a96fdbaaf"},
        {"SP 800-38A F.1.1 block 3", "2b7e151628aed2a6abf7158809cf4f3c", "30c81c46a35ce411e5fbc1191a0a52ef",
         "43b1cd7f598ece23881b00e3ed030688"},
        {"SP 800-38A F.1.1 block 4", "2b7e151628aed2a6abf7158809cf4f3c", "f69f2445df4f9b17ad2b417be66c3710",
         "7b0c785e27e8ad3f8223207104725dd4"},
    };
    for (const Case& c : cases) {
        AesContext context;
        const Block key = hex(c.key);
        // Direction 3 lets one context run both halves of the round trip.
        ASSERT_EQ(aes_set_key(&context, key.data(), 3), 1) << c.name;
        const Block plain = hex(c.plain);
        Block out{};
        ASSERT_EQ(aes_encrypt(plain.data(), &context, out.data()), 1) << c.name;
        EXPECT_EQ(out, hex(c.cipher)) << c.name;
        // In place, as the packet encryption runs.
        ASSERT_EQ(aes_decrypt(&context, out.data(), out.data()), 1) << c.name;
        // Decrypting started from the computed cipher block, so this closes the round trip back to
        // the plain text.
        EXPECT_EQ(out, plain) << c.name;
    }
}

TEST(AesContext, EachOperationChecksItsDirection) {
    const Block key = hex("000102030405060708090a0b0c0d0e0f");
    const Block plain = hex("00112233445566778899aabbccddeeff");
    const Block cipher = hex("69c4e0d86a7b0430d8cdb78070b4c55a");
    // A fill that differs from both the plain and the cipher block, so a refused call that still
    // wrote to its output would be noticed.
    const Block untouched = hex("a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5");
    struct Case {
        int direction;
        bool encrypts;
        bool decrypts;
    };
    for (const Case& c : std::vector<Case>{{1, true, false}, {2, false, true}, {3, true, true}}) {
        AesContext context;
        ASSERT_EQ(aes_set_key(&context, key.data(), c.direction), 1);
        EXPECT_EQ(context.Directions(), c.direction);
        Block out = untouched;
        EXPECT_EQ(aes_encrypt(plain.data(), &context, out.data()), c.encrypts ? 1 : 0) << c.direction;
        EXPECT_EQ(out, c.encrypts ? cipher : untouched) << c.direction;
        // Filled again, because an allowed encryption has just overwritten the block.
        out = untouched;
        EXPECT_EQ(aes_decrypt(&context, cipher.data(), out.data()), c.decrypts ? 1 : 0) << c.direction;
        EXPECT_EQ(out, c.decrypts ? plain : untouched) << c.direction;
    }
}

TEST(AesContext, NewKeyReplacesDirectionsAndKeys) {
    AesContext context;
    Block out{};
    EXPECT_EQ(aes_encrypt(out.data(), &context, out.data()), 0) << "never prepared";

    ASSERT_EQ(aes_set_key(&context, hex("000102030405060708090a0b0c0d0e0f").data(), 3), 1);
    // Sets a second key on the same context, this time for encryption only, without any reset in
    // between.
    ASSERT_EQ(aes_set_key(&context, hex("2b7e151628aed2a6abf7158809cf4f3c").data(), 1), 1);
    EXPECT_EQ(context.Directions(), 1);
    const Block plain = hex("6bc1bee22e409f96e93d7e117393172a");
    ASSERT_EQ(aes_encrypt(plain.data(), &context, out.data()), 1);
    // This is the second key's answer, so nothing of the first key's schedule was used.
    EXPECT_EQ(out, hex("3ad77bb40d7a3660a89ecaf32466ef97"));
    // Refused although the first key allowed decryption: directions are replaced, not added to the
    // earlier ones.
    EXPECT_EQ(aes_decrypt(&context, out.data(), out.data()), 0);

    // A null key fails and also clears the context, so the encryption that worked a moment ago is
    // refused below rather than going on with the old key.
    EXPECT_EQ(aes_set_key(&context, nullptr, 3), 0);
    EXPECT_EQ(context.Directions(), 0);
    EXPECT_EQ(aes_encrypt(plain.data(), &context, out.data()), 0);
}

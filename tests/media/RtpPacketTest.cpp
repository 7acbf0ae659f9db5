/*
 * Checks RTP_Packet with tables of first bytes, lengths and payload sizes: which header a first
 * byte selects, when a datagram is too short, how lengths are clamped and which bytes the cipher
 * changes. Most tests copy generated bytes into the packet's fixed buffer, set its length, and
 * compare the answers or the buffer with values worked out outside the packet. The cipher tests
 * prepare both key contexts first, because Encrypt and Decrypt return false on a context set up
 * for the other direction.
 */
#include "media/AesContextPair.h"
#include "media/RTP_Packet.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A received datagram: the bytes, the rest of the buffer as a new packet leaves it.
void receive(RTP_Packet& packet, const std::vector<uint8_t>& bytes) {
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes. The size is not checked here, so callers stay within RTP_Packet::kCapacity.
    if (!bytes.empty()) {
        std::memcpy(packet.data, bytes.data(), bytes.size());
    }
    packet.length = static_cast<int>(bytes.size());
}

// Byte i is i * 7 + 3 modulo 256, so byte 2 is 17 and byte 40 is 283 - 256 = 27. Neighbouring
// 16-byte blocks therefore differ, and a block read from or written to the wrong place shows.
std::vector<uint8_t> counting(int n, uint8_t first) {
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
    }
    if (n > 0) {
        bytes[0] = first;
    }
    return bytes;
}

// The range is half open: equal bounds give an empty vector, which the cipher test relies on when
// no plain tail is left.
std::vector<uint8_t> bytesOf(const RTP_Packet& packet, int from, int to) {
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(packet.data) + from,
                                reinterpret_cast<const uint8_t*>(packet.data) + to);
}

// Direction 1 prepares a context for encryption, 2 for decryption.
void prepare(AesContextPair& keys, int encDirection = 1, int decDirection = 2) {
    const uint8_t key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                             0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
    aes_set_key(&keys.aes_enc, key, encDirection);
    aes_set_key(&keys.aes_dec, key, decDirection);
}

}  // namespace

TEST(RTP_Packet, NewPacketIsEmptyAndZeroed) {
    RTP_Packet packet;
    EXPECT_EQ(packet.length, 0);
    EXPECT_EQ(packet.capacity, RTP_Packet::kCapacity);
    EXPECT_EQ(bytesOf(packet, 0, packet.capacity), std::vector<uint8_t>(RTP_Packet::kCapacity, 0));
    EXPECT_FALSE(packet.IsWellFormed());
}

// A high nibble of 8 or 4 gives 12 bytes plus 4 per unit of the low nibble: 0x82 gives 12 + 2 * 4
// = 20. The other rows have a 2-byte header and sequence number 1, whatever bytes 2-3 hold.
TEST(RTP_Packet, FirstByteDecidesHeaderAndSequenceNumber) {
    struct Case {
        uint8_t first;
        int headerSize;
        int sequence;
    };
    // Bytes 2-3 of every datagram read 0x1234.
    const std::vector<Case> cases = {
        {0x80, 12, 0x1234}, {0x82, 20, 0x1234}, {0x8F, 72, 0x1234}, {0x40, 12, 0x1234},
        {0x43, 24, 0x1234}, {0x92, 2, 1},       {0x10, 2, 1},       {0xC0, 2, 1},
        {0x00, 2, 1},       {0x30, 2, 1},       {0xA0, 2, 1},       {0xFF, 2, 1},
    };
    for (const Case& c : cases) {
        RTP_Packet packet;
        // 80 bytes exceed the largest header in the table, 72, so each row is well formed.
        std::vector<uint8_t> bytes(80, 0);
        bytes[0] = c.first;
        bytes[2] = 0x12;
        bytes[3] = 0x34;
        receive(packet, bytes);
        EXPECT_EQ(packet.GetHeaderSize(), c.headerSize) << std::hex << int(c.first);
        EXPECT_EQ(packet.GetSequenceNumber(), c.sequence) << std::hex << int(c.first);
        EXPECT_TRUE(packet.IsWellFormed());
        EXPECT_EQ(packet.GetPayloadLength(), 80 - c.headerSize) << std::hex << int(c.first);
    }
}

// A length equal to the header is enough: 12 bytes pass for 0x80 with an empty payload, while 19
// fail for 0x82, which needs 20. The 12-byte row expects sequence 17 << 8 | 24 = 4376.
TEST(RTP_Packet, DatagramShorterThanItsHeaderIsMalformed) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool wellFormed;
        int payload;
        int sequence;
    };
    const std::vector<Case> cases = {
        {{}, false, 0, -1},
        {counting(11, 0x80), false, 0, -1},
        {counting(12, 0x80), true, 0, counting(12, 0x80)[2] << 8 | counting(12, 0x80)[3]},
        {counting(19, 0x82), false, 0, -1},
        {counting(3, 0x40), false, 0, -1},
        {counting(1, 0x10), false, 0, -1},
        {counting(2, 0x10), true, 0, 1},
    };
    for (const Case& c : cases) {
        RTP_Packet packet;
        receive(packet, c.bytes);
        EXPECT_EQ(packet.IsWellFormed(), c.wellFormed) << c.bytes.size();
        EXPECT_EQ(packet.GetPayloadLength(), c.payload) << c.bytes.size();
        EXPECT_EQ(packet.GetSequenceNumber(), c.sequence) << c.bytes.size();
    }
}

// The resulting length is header plus payload, held between 0 and 2048: 12 + 2036 just fits, 12 +
// 2037 is cut by one. The INT_MAX row would overflow an int if the header were simply added.
TEST(RTP_Packet, PayloadLengthIsLimitedToTheBuffer) {
    struct Case {
        uint8_t first;
        int payload;
        int length;
    };
    const std::vector<Case> cases = {
        {0x80, 160, 172},      {0x80, 2036, 2048}, {0x80, 2037, 2048}, {0x82, 5000, 2048}, {0x10, 2046, 2048},
        {0x80, INT_MAX, 2048}, {0x80, -12, 0},     {0x80, -100, 0},    {0x80, INT_MIN, 0}, {0x10, 0, 2},
    };
    for (const Case& c : cases) {
        RTP_Packet packet;
        // The header size depends on the first byte, so it must be set before the payload length.
        packet.data[0] = static_cast<char>(c.first);
        packet.SetPayloadLength(c.payload);
        EXPECT_EQ(packet.length, c.length) << std::hex << int(c.first) << std::dec << " " << c.payload;
    }
}

TEST(RTP_Packet, EncryptionCoversWholeBlocksBehindTheFirstTwoBytes) {
    struct Case {
        int length;
        int blocks;
    };
    // 40 bytes: 12-byte header and 28 of payload, bytes 2-33 in two blocks, 34-39 plain.
    const std::vector<Case> cases = {{2, 0},  {17, 0}, {18, 1},   {33, 1},
                                     {34, 2}, {40, 2}, {172, 10}, {2048, 127}};
    AesContextPair keys;
    prepare(keys);
    for (const Case& c : cases) {
        RTP_Packet packet;
        const std::vector<uint8_t> plain = counting(c.length, 0x40);
        receive(packet, plain);
        ASSERT_TRUE(packet.Encrypt(keys)) << c.length;
        // For 40 bytes this is 2 + 16 * 2 = 34, the first byte left plain at the tail. Lengths 2
        // and 17 hold no whole block, yet Encrypt still returns true.
        const int end = 2 + 16 * c.blocks;
        EXPECT_EQ(bytesOf(packet, 0, 2), std::vector<uint8_t>(plain.begin(), plain.begin() + 2)) << c.length;
        EXPECT_EQ(bytesOf(packet, end, c.length), std::vector<uint8_t>(plain.begin() + end, plain.end()))
            << c.length;
        for (int b = 0; b < c.blocks; ++b) {
            uint8_t expected[16];
            // The expected block comes from the untouched copy, each block on its own with no
            // chaining.
            ASSERT_EQ(aes_encrypt(plain.data() + 2 + 16 * b, &keys.aes_enc, expected), 1);
            EXPECT_EQ(bytesOf(packet, 2 + 16 * b, 18 + 16 * b), std::vector<uint8_t>(expected, expected + 16))
                << c.length << " block " << b;
        }
        // Nothing behind the packet is touched.
        EXPECT_EQ(bytesOf(packet, c.length, packet.capacity),
                  std::vector<uint8_t>(static_cast<size_t>(packet.capacity - c.length), 0));
        ASSERT_TRUE(packet.Decrypt(keys)) << c.length;
        EXPECT_EQ(bytesOf(packet, 0, c.length), plain) << c.length;
    }
}

TEST(RTP_Packet, EqualBlocksGiveEqualCiphertext) {
    AesContextPair keys;
    prepare(keys);
    RTP_Packet packet;
    std::vector<uint8_t> bytes(2 + 32, 0x5C);
    bytes[0] = 0x40;
    receive(packet, bytes);
    ASSERT_TRUE(packet.Encrypt(keys));
    EXPECT_EQ(bytesOf(packet, 2, 18), bytesOf(packet, 18, 34));
    // Without this check, a packet left unencrypted would pass the comparison above.
    EXPECT_NE(bytesOf(packet, 2, 18), std::vector<uint8_t>(16, 0x5C));
}

TEST(RTP_Packet, ContextNotPreparedForTheDirectionLeavesThePacket) {
    // Encryption context prepared for decryption only, decryption context for encryption only.
    AesContextPair keys;
    prepare(keys, 2, 1);
    RTP_Packet packet;
    const std::vector<uint8_t> plain = counting(40, 0x40);
    receive(packet, plain);
    // A refused call must leave the bytes alone, so Decrypt below starts from the same plain
    // packet.
    EXPECT_FALSE(packet.Encrypt(keys));
    EXPECT_EQ(bytesOf(packet, 0, 40), plain);
    EXPECT_FALSE(packet.Decrypt(keys));
    EXPECT_EQ(bytesOf(packet, 0, 40), plain);
}

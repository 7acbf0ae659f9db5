/*
 * Checks how STUN messages are built and parsed, and how datagrams are scrambled, on bytes in
 * memory without a socket. The helpers put together raw messages from a 20-byte header and
 * attributes of two type bytes, two length bytes and a value; received() then turns them into a
 * message as if they had come from the network. The scrambler tests change a key shared by the
 * whole process, so they must set the default again before they end.
 */
#include "net/STUNMessage.h"
#include "net/Scrambler.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes the stored length instead of c_str(), because messages contain zero bytes that would cut
// the text short.
std::string bytesOf(const ZString& z) {
    return std::string(z.data, static_cast<size_t>(z.length));
}

// Reads the big-endian length field in bytes 2 and 3. The casts to uint8_t matter where char is
// signed: a byte such as 0x80 would otherwise widen to a negative number and spoil the result.
int headerLength(const ZString& z) {
    return (static_cast<uint8_t>(z.data[2]) << 8) | static_cast<uint8_t>(z.data[3]);
}

STUNMessage received(const std::string& bytes) {
    return STUNMessage(ZString(bytes.data(), static_cast<int>(bytes.size())));
}

// The explicit size of 4 keeps the zero bytes, at which a plain C string would end. The length
// field stays 0 even when a test appends attributes, so the parsing tests depend on the received
// byte count and not on this field.
const std::string kHeader = std::string("\x01\x01\x00\x00", 4) + "0123456789012345";

// Builds a whole 12-byte attribute: type, value length 8, a zero byte, family 1 (IPv4), port and
// address, the numbers in network order. Port 3478 is 0x0D96, so bytes 6 and 7 become 0x0D and
// 0x96.
std::string addressAttribute(int type, int port, const char* ip) {
    std::string value(12, '\0');
    value[1] = static_cast<char>(type);
    value[3] = 8;
    value[5] = 1;
    value[6] = static_cast<char>(port >> 8);
    value[7] = static_cast<char>(port & 0xFF);
    in_addr address{};
    inet_pton(AF_INET, ip, &address);
    // inet_pton already delivers network byte order, so the four bytes are copied without
    // swapping.
    std::memcpy(&value[8], &address, 4);
    return value;
}

}  // namespace

TEST(STUNMessage, FreshBindingRequestIsTwentyBytesWithDecimalTransactionId) {
    STUNMessage request(STUNMessage::kBindingRequest);
    ASSERT_EQ(request.length, 20);
    EXPECT_EQ(bytesOf(request).substr(0, 4), std::string("\x00\x01\x00\x00", 4));
    for (int i = 4; i < 20; ++i) {
        EXPECT_TRUE(request.data[i] >= '0' && request.data[i] <= '9') << i;
    }
    STUNMessage other(STUNMessage::kBindingRequest);
    // Two fresh requests must carry different ids, or the answer to one could be taken for the
    // answer to the other.
    EXPECT_FALSE(request.SameTransactionId(other));
}

TEST(STUNMessage, AttributesGrowLengthAndHeader) {
    struct Step {
        bool username;
        int textLength;
        int length;
        int header;
    };
    // Each attribute adds 4 header bytes and its text: 20 + 4 + 32 = 56, then 56 + 4 + 16 = 76,
    // then 76 + 4 + 0 = 80. The header field leaves out the first 20 bytes, so it reads 36 (0x24),
    // 56 (0x38) and 60 (0x3C).
    const std::vector<Step> steps = {{true, 32, 56, 0x24}, {false, 16, 76, 0x38}, {true, 0, 80, 0x3C}};
    STUNMessage message(STUNMessage::kBindingRequest);
    for (const Step& step : steps) {
        std::string text(static_cast<size_t>(step.textLength), 'u');
        if (step.username) {
            message.AddUsername(text.c_str());
        } else {
            message.AddPassword(text.c_str());
        }
        EXPECT_EQ(message.length, step.length);
        EXPECT_EQ(headerLength(message), step.header);
        EXPECT_EQ(message.attr_length, step.length - 20);
    }
    EXPECT_TRUE(message.IsWellFormed());
    // The password sits right behind the 32-byte user name, unpadded.
    EXPECT_EQ(bytesOf(message).substr(56, 4), std::string("\x00\x07\x00\x10", 4));
}

TEST(STUNMessage, AttributeThatWouldOverflowTheBufferIsRefused) {
    STUNMessage message(STUNMessage::kBindingRequest);
    // With the 20-byte header and 4 bytes of attribute header, this value would end exactly at
    // kCapacity. That is already refused, while one byte less fits, so the last byte of the buffer
    // stays free. A refusal must also leave the length at 20.
    std::string big(STUNMessage::kCapacity - 24, 'x');
    EXPECT_FALSE(message.AddAttribute(STUNMessage::kUsername, big.data(), static_cast<int>(big.size())));
    EXPECT_EQ(message.length, 20);
    EXPECT_TRUE(message.AddAttribute(STUNMessage::kUsername, big.data(), static_cast<int>(big.size()) - 1));
    EXPECT_EQ(message.length, STUNMessage::kCapacity - 1);
}

TEST(STUNMessage, AddressFindersReadTheirOwnAttributeOnly) {
    STUNMessage onlyChanged = received(kHeader + addressAttribute(5, 3478, "10.1.2.3"));
    sockaddr_in address{};
    // The message holds only a type 5 attribute, so the search for the mapped address has to pass
    // over it rather than take the first address it meets.
    EXPECT_EQ(onlyChanged.FindMappedAddress(&address), 0);
    ASSERT_EQ(onlyChanged.FindChangedAddress(&address), 1);
    EXPECT_EQ(ntohs(address.sin_port), 3478);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), 0x0A010203u);
    EXPECT_EQ(address.sin_family, AF_INET);

    STUNMessage both =
        received(kHeader + addressAttribute(1, 443, "192.0.2.7") + addressAttribute(5, 1, "1.1.1.1"));
    ASSERT_EQ(both.FindMappedAddress(&address), 1);
    EXPECT_EQ(ntohs(address.sin_port), 443);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), 0xC0000207u);
}

TEST(STUNMessage, MalformedAttributeWalksFindNothing) {
    const std::string mapped = addressAttribute(1, 80, "1.2.3.4");
    struct Case {
        const char* name;
        std::string bytes;
        bool wellFormed;
    };
    // The first case claims 32 value bytes where 8 follow. The short mapped value is a proper
    // attribute, so the message is well formed, but its 4 bytes cannot hold an address. In the
    // last case the length 0xFFFF ends the walk before the good attribute behind it is reached.
    const std::vector<Case> cases = {
        {"length past the end", kHeader + std::string("\x00\x01\x00\x20", 4) + mapped.substr(4), false},
        {"attribute header cut", kHeader + std::string("\x00\x01\x00", 3), false},
        {"mapped cut short", kHeader + mapped.substr(0, 10), false},
        {"short mapped value", kHeader + std::string("\x00\x01\x00\x04\x00\x01\x00\x50", 8), true},
        {"header only, cut", kHeader.substr(0, 12), false},
        {"bad attribute before a good one", kHeader + std::string("\x00\x09\xFF\xFF", 4) + mapped, false},
    };
    for (const Case& c : cases) {
        STUNMessage message = received(c.bytes);
        sockaddr_in address{};
        EXPECT_EQ(message.FindMappedAddress(&address), 0) << c.name;
        EXPECT_EQ(message.IsWellFormed(), c.wellFormed) << c.name;
    }
}

TEST(STUNMessage, UserNamesShorterThanSixteenAreRefused) {
    struct Case {
        std::string value;
        int destinationCapacity;
        int result;
        std::string copied;
    };
    // The limit lies between 15 and 16 characters. The last case shows truncation: a destination
    // of capacity 10 receives 9 characters and the terminator, and the call still returns 1.
    const std::vector<Case> cases = {
        {"", 64, 0, ""},
        {"abcdefghijklmno", 64, 0, ""},
        {"abcdefghijklmnop", 64, 1, "abcdefghijklmnop"},
        {std::string(32, 'z'), 64, 1, std::string(32, 'z')},
        {std::string(32, 'z'), 10, 1, std::string(9, 'z')},
    };
    for (const Case& c : cases) {
        STUNMessage message(STUNMessage::kBindingRequest);
        message.AddUsername(c.value.c_str());
        // The cast selects the constructor that takes plain bytes, so the user name is read back
        // from a message built as a received one is, not from a copy of the builder.
        STUNMessage copy(static_cast<const ZString&>(message));
        ZString destination(c.destinationCapacity);
        EXPECT_EQ(copy.GetUsername(&destination), c.result) << c.value;
        if (c.result == 1) {
            EXPECT_EQ(bytesOf(destination), c.copied);
            EXPECT_EQ(destination.data[destination.length], '\0');
        }
    }
}

TEST(STUNMessage, TransactionIdIsCopiedWithNul) {
    STUNMessage message = received(kHeader);
    ZString id(4);
    id.length = 0;
    ASSERT_EQ(message.GetTransactionId(&id), 1);
    EXPECT_STREQ(id.c_str(), "0123456789012345");
    // The id is written with its terminator but the length is left at 0, so a caller must read it
    // as a C string and not by length.
    EXPECT_EQ(id.length, 0);

    STUNMessage answer(STUNMessage::kBindingResponse);
    answer.CopyTransactionId(message);
    EXPECT_TRUE(answer.SameTransactionId(message));
    // Taking over the id must not disturb the answer's own type.
    EXPECT_EQ(answer.GetType(), STUNMessage::kBindingResponse);
}

TEST(Scrambler, RoundTripsForEveryKeyAndMarksByteZero) {
    const std::vector<uint8_t> keys = {0x00, 0x01, 0x5A, 0xA5, 0xFF};
    for (uint8_t key : keys) {
        SetScrambleKey(key);
        STUNMessage request(STUNMessage::kAllocateRequest);
        request.AddUsername("USER0123456789AB");
        std::string before = bytesOf(request);
        ScrambleDatagram(request.data, request.length);
        EXPECT_EQ(static_cast<uint8_t>(request.data[0]), 0x30) << int(key);
        // The whole remainder is compared because single bytes may stay the same: with key 0x01,
        // position 1 is XORed with 1 - 1 = 0.
        EXPECT_NE(bytesOf(request).substr(1), before.substr(1)) << int(key);
        EXPECT_TRUE(IsScrambled(request.data, request.length));
        // Unscrambling restores the bytes from position 1 on but leaves the 0x30 marker in byte 0,
        // and GetType must still give the right type with the marker in place.
        UnscrambleDatagram(request.data, request.length);
        EXPECT_EQ(bytesOf(request).substr(1), before.substr(1)) << int(key);
        EXPECT_EQ(static_cast<uint8_t>(request.data[0]), 0x30);
        EXPECT_EQ(request.GetType(), STUNMessage::kAllocateRequest);
    }
    SetScrambleKey(kDefaultScrambleKey);
}

TEST(Scrambler, XorsEachPositionWithPositionMinusKey) {
    SetScrambleKey(0x10);
    // Zero bytes make the XOR values themselves visible: position 3 gives 3 - 0x10 = -13, which is
    // 0xF3 as a byte.
    char bytes[4] = {0, 0, 0, 0};
    ScrambleDatagram(bytes, 4);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x30);
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0xF1);  // 1 - 0x10 = -15
    EXPECT_EQ(static_cast<uint8_t>(bytes[3]), 0xF3);
    SetScrambleKey(kDefaultScrambleKey);
}

TEST(Scrambler, UnmarkedDatagramsAreLeftAlone) {
    // None of these begins with 0x30, so unscrambling must leave them byte for byte. They include
    // a plain STUN header and a datagram with the first byte of an RTP version 2 packet.
    const std::vector<std::string> datagrams = {
        std::string("\x80\x00\x12\x34rtp", 7),
        std::string("\x01\x01\x00\x00", 4) + "0123456789012345",
        std::string("\x40\x08", 2),
        std::string("\x10\xFF", 2),
    };
    for (const std::string& datagram : datagrams) {
        std::string copy = datagram;
        UnscrambleDatagram(copy.data(), static_cast<int>(copy.size()));
        EXPECT_EQ(copy, datagram);
    }
}

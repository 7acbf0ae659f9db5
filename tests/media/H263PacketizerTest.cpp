/*
 * Feeds made-up pictures to H263Packetizer and inspects the RTP packets it hands to a send
 * callback. Recorder copies each packet into a Sent, whose accessors read the header fields back
 * from the raw bytes, so the checks don't depend on the packetizer's own view of them. Covered are
 * the split into packets, the counters that run on from picture to picture, and the picture loss
 * request.
 */
#include "media/H263Packetizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// An encoded picture: the start code's zeros, then a counting pattern so that every byte's place shows.
Bytes picture(int n) {
    // Needs n of at least 2, as the first two bytes are overwritten. The pattern repeats after 256
    // bytes, and 1440 is no multiple of that, so chunks that are swapped or shifted by one chunk
    // show.
    Bytes bytes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 13 + 5);
    }
    bytes[0] = 0x00;
    bytes[1] = 0x00;
    return bytes;
}

// One packet as sent: 12 bytes of RTP header in network byte order, 2 bytes of H.263 payload
// header, then picture data from byte 14. The accessors don't check the length.
struct Sent {
    Bytes bytes;
    bool marker() const { return (bytes[1] & 0x80) != 0; }
    int payloadType() const { return bytes[1] & 0x7F; }
    int sequence() const { return (bytes[2] << 8) | bytes[3]; }
    uint32_t timestamp() const {
        // Widened before the shift, since a byte of 0x80 or more moved up 24 bits doesn't fit the
        // int it would be promoted to.
        return (uint32_t{bytes[4]} << 24) | (uint32_t{bytes[5]} << 16) | (uint32_t{bytes[6]} << 8) | bytes[7];
    }
    uint32_t ssrc() const {
        return (uint32_t{bytes[8]} << 24) | (uint32_t{bytes[9]} << 16) | (uint32_t{bytes[10]} << 8) |
               bytes[11];
    }
    Bytes payloadHeader() const { return Bytes(bytes.begin() + 12, bytes.begin() + 14); }
    Bytes data() const { return Bytes(bytes.begin() + 14, bytes.end()); }
};

// The callback from send() holds a pointer to this recorder, so the recorder must stay in place
// while the callback is in use.
struct Recorder {
    std::vector<Sent> sent;
    H263Packetizer::Send send() {
        return [this](const RTP_Packet& packet) {
            sent.push_back({Bytes(packet.data, packet.data + packet.length)});
        };
    }
};

TEST(H263Packetizer, PictureOfTheSinglePacketLimitGoesWholeWithMarkerAndPayloadHeader) {
    H263Packetizer testling(98, nullptr);
    Recorder out;
    const auto send = out.send();
    // The largest picture that fits one packet: its two leading zeros are not sent, which leaves
    // 1440 bytes of data, and 14 bytes of headers make 1454.
    const Bytes bytes = picture(1442);
    ASSERT_EQ(testling.WriteBufferL(bytes.data(), 1442, &send), 1);
    ASSERT_EQ(out.sent.size(), 1u);
    const Sent& packet = out.sent[0];
    ASSERT_EQ(packet.bytes.size(), 1454u);
    EXPECT_EQ(packet.bytes[0], 0x80);
    EXPECT_TRUE(packet.marker());
    EXPECT_EQ(packet.payloadType(), 98);
    EXPECT_EQ(packet.sequence(), 0);
    EXPECT_EQ(packet.timestamp(), 0u);
    EXPECT_EQ(packet.ssrc(), 0xA0A96A27u);
    // 0x04 is the P bit: the start code's two zero bytes were left out and the receiver puts them
    // back.
    EXPECT_EQ(packet.payloadHeader(), (Bytes{0x04, 0x00}));
    EXPECT_EQ(packet.data(), Bytes(bytes.begin() + 2, bytes.end()));
    EXPECT_EQ(testling.SequenceNumber(), 1);
}

TEST(H263Packetizer, LargerPictureIsCutIntoChunksOfOnePicture) {
    H263Packetizer testling(98, nullptr);
    Recorder out;
    const auto send = out.send();
    const Bytes bytes = picture(3000);
    ASSERT_EQ(testling.WriteBufferL(bytes.data(), 3000, &send), 3);
    ASSERT_EQ(out.sent.size(), 3u);
    // 3000 bytes less the two zeros are 2998, cut as 1440 + 1440 + 118.
    const int sizes[] = {1440, 1440, 118};
    Bytes joined;
    for (int i = 0; i < 3; ++i) {
        const Sent& packet = out.sent[static_cast<size_t>(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(packet.bytes[0], 0x80);
        EXPECT_EQ(packet.data().size(), static_cast<size_t>(sizes[i]));
        // Just the first chunk begins at the start code, so the later ones leave P clear.
        EXPECT_EQ(packet.payloadHeader(), i == 0 ? (Bytes{0x04, 0x00}) : (Bytes{0x00, 0x00}));
        EXPECT_EQ(packet.marker(), i == 2);
        EXPECT_EQ(packet.sequence(), i);
        EXPECT_EQ(packet.timestamp(), 0u);
        EXPECT_EQ(packet.ssrc(), 0xA0A96A27u);
        const Bytes data = packet.data();
        joined.insert(joined.end(), data.begin(), data.end());
    }
    EXPECT_EQ(joined, Bytes(bytes.begin() + 2, bytes.end()));
}

TEST(H263Packetizer, TimestampGrowsPerPictureAndAPictureWithoutDestinationUsesNothing) {
    H263Packetizer testling(34, nullptr);
    Recorder out;
    const auto send = out.send();
    const H263Packetizer::Send none;
    const Bytes small = picture(500);
    const Bytes large = picture(2000);

    testling.WriteBufferL(small.data(), 500, &send);
    // Neither a null pointer nor an empty callback may move the counters, or the receiver would
    // see a gap in the sequence for packets that never went out.
    EXPECT_EQ(testling.WriteBufferL(large.data(), 2000, nullptr), 0);
    EXPECT_EQ(testling.WriteBufferL(small.data(), 500, &none), 0);
    EXPECT_EQ(testling.SequenceNumber(), 1);
    EXPECT_EQ(testling.Timestamp(), 6000u);
    testling.WriteBufferL(large.data(), 2000, &send);
    testling.WriteBufferL(small.data(), 500, &send);

    ASSERT_EQ(out.sent.size(), 4u);
    // The small picture takes one packet at 0, the large one two packets (1440 + 558 bytes) that
    // share 6000, and the last small one 12000.
    const uint32_t timestamps[] = {0, 6000, 6000, 12000};
    for (size_t i = 0; i < out.sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out.sent[i].sequence(), static_cast<int>(i));
        EXPECT_EQ(out.sent[i].timestamp(), timestamps[i]);
        // The negotiated id, not a fixed one.
        EXPECT_EQ(out.sent[i].payloadType(), 34);
    }
    // A marker left from the previous picture's last packet never leaks into the next one's first.
    EXPECT_FALSE(out.sent[1].marker());
    EXPECT_TRUE(out.sent[2].marker());
}

TEST(H263Packetizer, SequenceNumberWrapsAt16Bits) {
    H263Packetizer testling(98, nullptr);
    Recorder out;
    const auto send = out.send();
    const Bytes small = picture(100);
    // Each picture is one packet, so the numbers run from 0 to 65535 and the 65537th packet is 0
    // again.
    for (int i = 0; i < 65537; ++i) {
        testling.WriteBufferL(small.data(), 100, &send);
    }
    EXPECT_EQ(out.sent.back().sequence(), 0);
    EXPECT_EQ(testling.SequenceNumber(), 1);
}

TEST(H263Packetizer, PictureLossRequestIsTwelveBytes) {
    RTP_Packet packet;
    // A stale length, so the check for 12 proves that the call sets it.
    packet.length = 900;
    H263Packetizer::MakePictureLossRequest(&packet, 0x01020304);
    ASSERT_EQ(packet.length, 12);
    // An RTCP picture loss indication: version 2 with format 1, type 206, a length of 2 (three
    // 32-bit words less one), the sender's SSRC as in the RTP packets, then the SSRC passed in.
    const Bytes expected{0x81, 0xCE, 0x00, 0x02, 0xA0, 0xA9, 0x6A, 0x27, 0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(Bytes(packet.data, packet.data + packet.length), expected);
}

}  // namespace

#pragma once

#include "RTP_Packet.h"

#include <cstdint>
#include <functional>

class ZConnection;

/// The sending half of the H.263 video payload (RFC 4629): cuts one encoded picture into RTP packets of at
/// most 1440 picture bytes behind a 2-byte payload header, and builds the RTCP picture-loss requests
/// (RFC 4585 PLI) that ask the peer's encoder for a fresh intra picture.
///
/// The sequence number (16-bit) and the timestamp (32-bit, +6000 per picture: a 90 kHz clock at 15
/// pictures a second) start at 0. The payload id is the one the call negotiated (98 between two of our
/// engines, 34 when the peer accepted the default offer). Video is never encrypted: byte 0 is always 0x80.
///
/// Ownership: keeps one reusable 2048-byte packet; the send function and the connection (log lines, may be
/// null) belong to the caller. Thread: used by the video send thread only.
class H263Packetizer {
public:
    static constexpr uint32_t kSsrc = 0xA0A96A27;
    static constexpr int kChunk = 1440;
    /// A picture of up to this many bytes goes in one packet (its two start-code zeros give way to the
    /// payload header).
    static constexpr int kSinglePacketLimit = kChunk + 2;
    static constexpr uint32_t kTimestampStep = 6000;
    static constexpr int kPictureLossLength = 12;

    /// Writes one datagram to the elected peer video candidate.
    using Send = std::function<void(const RTP_Packet& packet)>;

    H263Packetizer(int payloadType, ZConnection* connection);

    /// Sends one encoded picture of length bytes (which starts with the H.263 start code). Without a
    /// destination (null or empty send: no elected video candidate) the picture is dropped and neither the
    /// sequence number nor the timestamp moves. Returns the packets sent.
    int WriteBufferL(const uint8_t* picture, int length, const Send* send);

    /// Makes packet the 12-byte picture-loss request about the peer's stream mediaSsrc.
    static void MakePictureLossRequest(RTP_Packet* packet, uint32_t mediaSsrc);

    uint16_t SequenceNumber() const { return sequence_; }
    uint32_t Timestamp() const { return timestamp_; }
    int PayloadType() const { return payloadType_; }

private:
    void writeHeader(bool marker);

    int payloadType_;
    ZConnection* connection_;
    uint16_t sequence_ = 0;
    uint32_t timestamp_ = 0;
    RTP_Packet packet_;
};

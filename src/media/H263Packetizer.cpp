/*
 * Splits an encoded picture into RTP packets and passes each to a send function. One packet buffer
 * is reused throughout, so a send function that needs the bytes after it returns must copy them.
 * Each header written advances the sequence number, while the timestamp moves only after the whole
 * picture; the packets of one picture thus share a timestamp, and the last carries the marker bit.
 * The picture-loss request is separate and touches none of this state.
 */
#include "H263Packetizer.h"

#include "net/ZLogger.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes network byte order and drops the bits above 16, which put32 relies on for its low half.
void put16(char* at, uint32_t value) {
    at[0] = static_cast<char>((value >> 8) & 0xFF);
    at[1] = static_cast<char>(value & 0xFF);
}

void put32(char* at, uint32_t value) {
    put16(at, value >> 16);
    put16(at + 2, value);
}

int byteAt(const uint8_t* bytes, int length, int i) {
    // Reading 0 past the end lets the log line print six bytes of a shorter picture.
    return i < length ? bytes[i] : 0;
}

}  // namespace

H263Packetizer::H263Packetizer(int payloadType, ZConnection* connection)
    : payloadType_(payloadType & 0x7F), connection_(connection) {}

void H263Packetizer::writeHeader(bool marker) {
    char* header = packet_.data;
    header[0] = static_cast<char>(0x80);
    // The constructor cut the payload type to 7 bits, so it cannot disturb the marker bit: type 98
    // gives 0xE2 with the marker and 0x62 without.
    header[1] = static_cast<char>((marker ? 0x80 : 0x00) | payloadType_);
    put16(header + 2, sequence_);
    put32(header + 4, timestamp_);
    put32(header + 8, kSsrc);
    ++sequence_;
}

int H263Packetizer::WriteBufferL(const uint8_t* picture, int length, const Send* send) {
    if (picture == nullptr || length <= 0) {
        return 0;
    }
    ZLog(connection_, "XVideoRecorder::WriteBufferL() VIDEO SIZE: %d, DATA: %02X %02X %02X %02X %02X %02X\n",
         length, byteAt(picture, length, 0), byteAt(picture, length, 1), byteAt(picture, length, 2),
         byteAt(picture, length, 3), byteAt(picture, length, 4), byteAt(picture, length, 5));
    if (send == nullptr || !*send) {
        ZLog(connection_, "XVideoRecorder::WriteBufferL() His video candidate is not ready!\n");
        return 0;
    }
    char* payload = packet_.data + RTP_Packet::kFixedHeaderLength;
    int packets = 0;
    if (length <= kSinglePacketLimit) {
        writeHeader(true);
        std::memcpy(payload, picture, static_cast<size_t>(length));
        // The start code's two zero bytes are implied by P = 1; the payload header takes their place.
        payload[0] = 0x04;
        payload[1] = 0x00;
        // A one-byte picture still sends both bytes of the payload header.
        packet_.length = RTP_Packet::kFixedHeaderLength + std::max(length, 2);
        (*send)(packet_);
        packets = 1;
    } else {
        // The two start-code zeros are skipped. More than 1440 bytes remain here, so the first
        // chunk is never also the last: a 3000-byte picture goes out as 1440, 1440 and 118.
        const uint8_t* next = picture + 2;
        int left = length - 2;
        bool first = true;
        while (left > 0) {
            const int chunk = std::min(left, kChunk);
            const bool last = chunk == left;
            if (first) {
                ZLog(connection_, "XVideoRecorder::WriteBufferL() First chunk, size = %d\n", chunk);
            } else if (!last) {
                ZLog(connection_, "XVideoRecorder::WriteBufferL() Interrim chunk, size = %d\n", chunk);
            } else {
                ZLog(connection_, "XVideoRecorder::WriteBufferL() Last chunk, size = %d\n", chunk);
            }
            // Only the first chunk sets the P bit, which tells the receiver to put the two zeros
            // back; set on a later chunk, it would insert zeros in the middle of the data.
            payload[0] = first ? 0x04 : 0x00;
            payload[1] = 0x00;
            std::memcpy(payload + 2, next, static_cast<size_t>(chunk));
            writeHeader(last);
            packet_.length = RTP_Packet::kFixedHeaderLength + 2 + chunk;
            (*send)(packet_);
            ++packets;
            next += chunk;
            left -= chunk;
            first = false;
            ZLog(connection_, "XVideoRecorder::WriteBufferL() data left = %d\n", left);
        }
    }
    timestamp_ += kTimestampStep;
    return packets;
}

void H263Packetizer::MakePictureLossRequest(RTP_Packet* packet, uint32_t mediaSsrc) {
    packet->SetPayloadLength(0);
    char* bytes = packet->data;
    bytes[0] = static_cast<char>(0x81);
    bytes[1] = static_cast<char>(0xCE);
    // RTCP counts its length in 32-bit words minus one: 12 / 4 - 1 = 2.
    put16(bytes + 2, 2);
    put32(bytes + 4, kSsrc);
    put32(bytes + 8, mediaSsrc);
    packet->length = kPictureLossLength;
}

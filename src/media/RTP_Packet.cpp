/*
 * Interprets the header of a datagram and ciphers what follows its first two bytes in place.
 * Header sizes come from byte 0 alone, so a sender must set that byte before calling
 * SetPayloadLength. The payload, sequence and timestamp getters test IsWellFormed first and give a
 * fallback answer for a malformed packet. Since the cipher covers bytes 2 to 7 of a full header,
 * sequence number and timestamp must be read before Encrypt or after Decrypt.
 */
#include "RTP_Packet.h"

#include "AesContextPair.h"

#include <algorithm>
#include <cstdint>

namespace {

uint8_t byteAt(const char* data, int i) {
    // Where char is signed, 0x80 would otherwise widen to -128 and spoil the shifts and
    // comparisons.
    return static_cast<uint8_t>(data[i]);
}

}  // namespace

RTP_Packet::RTP_Packet() : ZString(kCapacity) {}

int RTP_Packet::GetHeaderSize() const {
    const uint8_t first = byteAt(data, 0);
    const int kind = first >> 4;
    if (kind == 0x8 || kind == 0x4) {
        // The low nibble counts 4-byte entries: 0x82 gives 12 + 8 = 20 bytes.
        return kFixedHeaderLength + 4 * (first & 0x0F);
    }
    return kCompactHeaderLength;
}

void RTP_Packet::SetPayloadLength(int n) {
    // Widened so that a huge n cannot wrap past the limit.
    const int64_t wanted = static_cast<int64_t>(GetHeaderSize()) + n;
    length = static_cast<int>(std::clamp<int64_t>(wanted, 0, capacity));
}

bool RTP_Packet::IsWellFormed() const {
    return length >= 1 && length <= capacity && length >= GetHeaderSize();
}

int RTP_Packet::GetPayloadLength() const {
    return IsWellFormed() ? length - GetHeaderSize() : 0;
}

int RTP_Packet::GetSequenceNumber() const {
    if (!IsWellFormed()) {
        return -1;
    }
    // A full header has at least 12 bytes, so this size identifies the compact kind.
    if (GetHeaderSize() == kCompactHeaderLength) {
        return 1;
    }
    return (byteAt(data, 2) << 8) | byteAt(data, 3);
}

bool RTP_Packet::GetTimestamp(uint32_t* timestamp) const {
    if (!IsWellFormed() || GetHeaderSize() == kCompactHeaderLength) {
        return false;
    }
    *timestamp = static_cast<uint32_t>(byteAt(data, 4)) << 24 | static_cast<uint32_t>(byteAt(data, 5)) << 16 |
                 static_cast<uint32_t>(byteAt(data, 6)) << 8 | byteAt(data, 7);
    return true;
}

int RTP_Packet::wholeBlocks() const {
    const int n = std::min(length, capacity);
    // A length of 49 gives 47 / 16 = 2 blocks. The cipher leaves the length unchanged, so the
    // receiver arrives at the same count.
    return n > kClearPrefixLength ? (n - kClearPrefixLength) / AesContext::kBlockLength : 0;
}

bool RTP_Packet::Encrypt(AesContextPair& keys) {
    auto* bytes = reinterpret_cast<uint8_t*>(data) + kClearPrefixLength;
    return keys.aes_enc.EncryptBlocks(bytes, bytes, wholeBlocks());
}

bool RTP_Packet::Decrypt(AesContextPair& keys) {
    auto* bytes = reinterpret_cast<uint8_t*>(data) + kClearPrefixLength;
    return keys.aes_dec.DecryptBlocks(bytes, bytes, wholeBlocks());
}

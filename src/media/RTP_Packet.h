#pragma once

#include "base/ZString.h"

#include <cstdint>

struct AesContextPair;

/// The buffer a media thread builds a datagram in or receives one into; its ZString bytes are the
/// datagram. The high nibble of the first byte tells the kinds apart: 0x8_ is an RTP fixed header
/// (12 bytes + 4 per CSRC), 0x4_ the same header with everything from byte 2 on encrypted, and any other
/// first byte a compact 2-byte header (marker and payload type in byte 1, no sequence number). The size
/// rules read only byte 0, which is never encrypted.
///
/// A packet is a datagram, not text: its length may reach the 2048-byte capacity, with no NUL behind it.
/// A received packet shorter than its header is malformed: it has no payload and no sequence number, and
/// no operation reads or decrypts past its length. Owned by one thread at a time.
class RTP_Packet : public ZString {
public:
    static constexpr int kCapacity = 2048;
    static constexpr int kFixedHeaderLength = 12;
    static constexpr int kCompactHeaderLength = 2;
    /// Bytes 0 and 1 stay in clear; the cipher starts behind them.
    static constexpr int kClearPrefixLength = 2;

    /// An empty packet: 2048 zero bytes, length 0.
    RTP_Packet();

    /// 12 + 4 x CC for a first nibble of 0x8 or 0x4, else 2. Reads byte 0 whatever the length, so a sender
    /// may ask while it builds the packet.
    int GetHeaderSize() const;
    /// length = header size + n, limited to 0 ... capacity.
    void SetPayloadLength(int n);
    /// True when the packet holds at least one byte and its whole header.
    bool IsWellFormed() const;
    /// Bytes behind the header; 0 for a malformed packet.
    int GetPayloadLength() const;
    /// Bytes 2-3 (big-endian) of a full header; 1 for a compact header; -1 for a malformed packet.
    int GetSequenceNumber() const;
    /// Bytes 4-7 (big-endian) of a full header into timestamp; false for a compact header or a malformed
    /// packet.
    bool GetTimestamp(uint32_t* timestamp) const;

    /// Encrypts (decrypts) in place with the pair's aes_enc (aes_dec): every whole 16-byte block from
    /// byte 2 on, each on its own; bytes 0-1 and the (length - 2) mod 16 bytes at the end stay in clear, and
    /// a packet of 17 bytes or fewer is left as it is. False, packet untouched, when the context is not
    /// prepared for that direction.
    bool Encrypt(AesContextPair& keys);
    bool Decrypt(AesContextPair& keys);

private:
    int wholeBlocks() const;
};

#pragma once

#include <cstdint>
#include <vector>

class ZConnection;

/// The receiving half of the H.263 video payload (RFC 4629): rebuilds one coded picture from the payloads
/// of its RTP packets. A packet with P = 1 begins with a start code whose two zero bytes the sender left
/// out, and they are put back: a picture start code starts a picture (a half-built one is thrown away), a
/// group-of-blocks or slice start code continues it, as does a packet with P = 0; the packet with the
/// marker bit ends it.
///
/// A picture never grows past 81920 bytes (what does not fit is dropped); a payload too short for its own
/// payload header (2 bytes, one more with V = 1, and PLEN extra picture-header bytes, which are skipped) is
/// dropped whole. The buffer is allocated at the first payload, with zeroed padding behind it for the
/// parser's read-ahead.
///
/// Thread: the video receive thread only.
class H263Reassembly {
public:
    static constexpr int kCapacity = 81920;
    static constexpr int kPadding = 64;

    enum class Result {
        Dropped,   ///< not taken: too short, or a continuation with no picture begun ("skipped!")
        Taken,     ///< added to the picture being rebuilt
        Complete,  ///< taken, and the marker bit ended the picture: `Picture` and `Length` hold it
    };

    explicit H263Reassembly(ZConnection* connection) : connection_(connection) {}

    /// One packet's payload (from its payload header on) and its marker bit.
    Result Add(const uint8_t* payload, int length, bool marker);

    const uint8_t* Picture() const { return buffer_.data(); }
    int Length() const { return length_; }
    /// Empties the picture (after it was decoded).
    void Clear() { length_ = 0; }

private:
    void append(const uint8_t* bytes, int count);

    ZConnection* connection_;
    std::vector<uint8_t> buffer_;
    int length_ = 0;
};

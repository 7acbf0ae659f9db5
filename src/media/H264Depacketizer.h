#pragma once

#include <cstdint>
#include <functional>
#include <vector>

/// The receiving half of the H.264 video payload (RFC 3984), which a call here never decodes: takes
/// single NAL units, the units of a STAP-A and the FU-A fragments of one unit apart and hands each whole
/// unit on behind a 00 00 01 start code.
///
/// Every length read from a packet is checked against the packet: a STAP-A whose unit sizes run past its
/// end is handed on only up to its last whole unit, and a unit rebuilt from fragments never passes 81920
/// bytes (it is dropped whole).
///
/// Thread: the video receive thread only.
class H264Depacketizer {
public:
    static constexpr int kCapacity = 81920;
    /// A whole unit with its start code, valid during the call.
    using Unit = std::function<void(const uint8_t* bytes, int length)>;

    /// One packet's payload and marker bit: the number of units handed on.
    int Add(const uint8_t* payload, int length, bool marker, const Unit& unit);

private:
    bool put(const uint8_t* bytes, int length);
    void handOn(const Unit& unit);

    std::vector<uint8_t> unit_;
    int unitLength_ = 0;
    bool fragment_ = false;
};

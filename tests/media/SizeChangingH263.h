#pragma once

#include <cstdint>
#include <vector>

// One coded H.263 "picture" of 27 bytes after which the decoder's stream size and the size of its last
// picture differ. Four start codes follow each other:
//   1. a sub-QCIF (128 x 96) P picture without macroblocks, which the decoder conceals and puts out;
//   2. an H.263+ picture header (extended PTYPE, no new format) of a B picture, which leaves the decoder
//      putting out each picture one picture late;
//   3. a QCIF (176 x 144) I picture header and a stuffing code: the decoder takes the new size, but has no
//      earlier picture of that size to put out, so the last picture out is still the sub-QCIF one;
//   4. the next picture's start code, which makes the parser hand over the third.
// Sent as one RTP payload it is 27 bytes (the payload header 04 00 stands for the first two zero bytes).
namespace sizechange {

inline std::vector<uint8_t> picture() {
    return {0x00, 0x00, 0x80, 0x02, 0x06, 0x03, 0x00,        // 1
            0x00, 0x00, 0x80, 0x06, 0x1C, 0x30, 0x43, 0x00,  // 2
            0x00, 0x00, 0x80, 0x0A, 0x08, 0x03, 0x00, 0x08,  // 3
            0x00, 0x00, 0x80, 0x00};                         // 4
}

/// The picture as the payload of one H.263 RTP packet (P = 1).
inline std::vector<uint8_t> payload() {
    std::vector<uint8_t> bytes = picture();
    bytes[0] = 0x04;
    bytes[1] = 0x00;
    return bytes;
}

/// Sizes of the first picture and of the one the third header announces.
constexpr int kPictureWidth = 128;
constexpr int kPictureHeight = 96;
constexpr int kAnnouncedWidth = 176;
constexpr int kAnnouncedHeight = 144;

}  // namespace sizechange

#pragma once

#include <cstdint>

/// RGB to studio-range YUV by the integer ITU-R BT.601 formulas the video path uses everywhere (camera
/// pattern, RGB24 conversion, test expectations), so that a picture converted twice comes out the same.
inline uint8_t LumaOf(int r, int g, int b) {
    return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
inline uint8_t BlueDifferenceOf(int r, int g, int b) {
    return static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}
inline uint8_t RedDifferenceOf(int r, int g, int b) {
    return static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

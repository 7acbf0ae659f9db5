#pragma once

#include <cstdint>

class QImage;

/// The three planes of a planar YUV 4:2:0 picture (chroma at half the width and half the height), each
/// with its own row stride in bytes.
struct Yuv420Planes {
    const uint8_t* luma = nullptr;
    const uint8_t* blueDifference = nullptr;
    const uint8_t* redDifference = nullptr;
    int lumaStride = 0;
    int chromaStride = 0;
};

/// Converts the width x height pixels whose top left corner is at (left, top) of the planes into 32-bit
/// RGB by the integer ITU-R BT.601 formulas the video path uses both ways:
///   C = 298 (Y - 16), D = U - 128, E = V - 128,
///   R = (C + 409 E + 128) >> 8, G = (C - 100 D - 208 E + 128) >> 8, B = (C + 516 D + 128) >> 8,
/// each clipped to 0..255, with the chroma of pixel (x, y) at ((x / 2), (y / 2)) of the planes.
///
/// The image is reused when it already has this size, format RGB32 and no other holder; otherwise it is
/// made anew. False (image untouched) when the planes are missing or the image cannot be made.
bool ConvertYuv420(const Yuv420Planes& planes, int left, int top, int width, int height, QImage* image);

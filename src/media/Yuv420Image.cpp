#include "Yuv420Image.h"

#include <QImage>

#include <algorithm>

namespace {

inline uint32_t clip(int value) {
    return static_cast<uint32_t>(std::clamp(value, 0, 255));
}

}  // namespace

bool ConvertYuv420(const Yuv420Planes& planes, int left, int top, int width, int height, QImage* image) {
    if (planes.luma == nullptr || planes.blueDifference == nullptr || planes.redDifference == nullptr ||
        width <= 0 || height <= 0 || image == nullptr) {
        return false;
    }
    if (image->width() != width || image->height() != height || image->format() != QImage::Format_RGB32) {
        *image = QImage(width, height, QImage::Format_RGB32);
        if (image->isNull()) {
            return false;
        }
    }
    // Everything the loop reads in locals: the pixel stores may alias them otherwise. bits() detaches an
    // image someone else still holds, so the caller's reuse never writes into a picture handed out.
    uchar* const bits = image->bits();
    const qsizetype bytesPerLine = image->bytesPerLine();
    const int lumaStride = planes.lumaStride;
    const int chromaStride = planes.chromaStride;
    for (int y = 0; y < height; ++y) {
        const int planeY = y + top;
        const uint8_t* __restrict lumaRow = planes.luma + planeY * lumaStride + left;
        const uint8_t* __restrict uRow = planes.blueDifference + (planeY / 2) * chromaStride;
        const uint8_t* __restrict vRow = planes.redDifference + (planeY / 2) * chromaStride;
        auto* __restrict out = reinterpret_cast<QRgb*>(bits + y * bytesPerLine);
        for (int x = 0; x < width; ++x) {
            const int chromaX = (x + left) / 2;
            const int c = 298 * (lumaRow[x] - 16) + 128;
            const int d = uRow[chromaX] - 128;
            const int e = vRow[chromaX] - 128;
            out[x] = 0xFF000000u | (clip((c + 409 * e) >> 8) << 16) | (clip((c - 100 * d - 208 * e) >> 8) << 8) |
                     clip((c + 516 * d) >> 8);
        }
    }
    return true;
}

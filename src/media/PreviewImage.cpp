#include "PreviewImage.h"

#include "EncoderPicture.h"

#include <QImage>

#include <algorithm>

namespace {

int clip(int value) {
    return std::clamp(value, 0, 255);
}

}  // namespace

QImage PreviewImage(const EncoderPicture& picture) {
    const int width = picture.FrameWidth();
    const int height = picture.FrameHeight();
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) {
        return image;
    }
    // Everything the loop reads in locals: the pixel stores may alias them otherwise.
    const int stride = picture.Width();
    const int chromaStride = stride / 2;
    const int xOffset = picture.XOffset();
    const int yOffset = picture.YOffset();
    const uint8_t* const lumaPlane = picture.Luma();
    const uint8_t* const uPlane = picture.BlueDifference();
    const uint8_t* const vPlane = picture.RedDifference();
    for (int y = 0; y < height; ++y) {
        const int pictureY = y + yOffset;
        const uint8_t* __restrict lumaRow = lumaPlane + pictureY * stride + xOffset;
        const uint8_t* __restrict uRow = uPlane + (pictureY / 2) * chromaStride;
        const uint8_t* __restrict vRow = vPlane + (pictureY / 2) * chromaStride;
        auto* __restrict out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int chromaX = (x + xOffset) / 2;
            const int c = 298 * (lumaRow[x] - 16);
            const int d = uRow[chromaX] - 128;
            const int e = vRow[chromaX] - 128;
            out[x] = 0xFF000000u | (static_cast<uint32_t>(clip((c + 409 * e + 128) >> 8)) << 16) |
                     (static_cast<uint32_t>(clip((c - 100 * d - 208 * e + 128) >> 8)) << 8) |
                     static_cast<uint32_t>(clip((c + 516 * d + 128) >> 8));
        }
    }
    return image;
}

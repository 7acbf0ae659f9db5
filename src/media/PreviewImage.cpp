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
    const int stride = picture.Width();
    const int chromaStride = stride / 2;
    for (int y = 0; y < height; ++y) {
        const int pictureY = y + picture.YOffset();
        const uint8_t* lumaRow = picture.Luma() + pictureY * stride + picture.XOffset();
        const uint8_t* uRow = picture.BlueDifference() + (pictureY / 2) * chromaStride;
        const uint8_t* vRow = picture.RedDifference() + (pictureY / 2) * chromaStride;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int chromaX = (x + picture.XOffset()) / 2;
            const int c = 298 * (lumaRow[x] - 16);
            const int d = uRow[chromaX] - 128;
            const int e = vRow[chromaX] - 128;
            out[x] = qRgb(clip((c + 409 * e + 128) >> 8), clip((c - 100 * d - 208 * e + 128) >> 8),
                          clip((c + 516 * d + 128) >> 8));
        }
    }
    return image;
}

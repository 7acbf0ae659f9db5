/*
 * Places a captured camera frame, pixel for pixel, in the middle of a planar 4:2:0 buffer and
 * never scales it. The constructor fixes the geometry and paints the buffer black once. Convert
 * then checks the frame's length and picks one routine by format, which overwrites just the
 * centred rectangle, so the border stays black from construction on. I420 frames are copied plane
 * by plane, while the two packed formats share one row walker and hand it a lambda that converts a
 * single row.
 */
#include "EncoderPicture.h"

#include "platform/devices/VideoColour.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kBlackLuma = 16;
constexpr uint8_t kBlackChroma = 128;

}  // namespace

// Only the width picks the branch: when it matches, the height passes through whatever it is.
// Multiplying before dividing matters in integers: 160 * 11 / 10 is 176, while 11 / 10 taken first
// would be 1.
void EncoderPicture::EncoderSize(int width, int height, int* encoderWidth, int* encoderHeight) {
    if (width > 0 && width % 176 == 0) {
        *encoderWidth = width;
        *encoderHeight = height;
        return;
    }
    *encoderWidth = width * 11 / 10;
    *encoderHeight = height * 12 / 10;
}

EncoderPicture::EncoderPicture(int width, int height)
    : frameWidth_(std::max(0, width)), frameHeight_(std::max(0, height)) {
    EncoderSize(frameWidth_, frameHeight_, &width_, &height_);
    // Planar 4:2:0 needs even sides; an odd one gets the extra column or row.
    width_ += width_ % 2;
    height_ += height_ % 2;
    // For 160x120 in 176x144 the offsets are 8 and 12.
    xOffset_ = std::max(0, (width_ - frameWidth_) / 2);
    yOffset_ = std::max(0, (height_ - frameHeight_) / 2);
    // The picture is at least as large as the frame, so the frame's own size wins: 160 against 176
    // - 8 = 168. A 176x145 frame gets a 176x146 picture with offset 0; 145 rows are copied and the
    // last luma row stays black.
    copyWidth_ = std::min(frameWidth_, width_ - xOffset_);
    copyHeight_ = std::min(frameHeight_, height_ - yOffset_);
    const int lumaBytes = width_ * height_;
    // The whole buffer takes the neutral chroma value first, then the luma part at its front is
    // overwritten. 176x144 gives 25344 luma bytes plus 12672 for U and V, 38016 in all.
    buffer_.assign(static_cast<size_t>(lumaBytes + lumaBytes / 2), kBlackChroma);
    std::fill(buffer_.begin(), buffer_.begin() + lumaBytes, kBlackLuma);
}

bool EncoderPicture::Convert(VideoFormat format, const uint8_t* frame, int length) {
    const int needed = VideoFrameBytes(format, frameWidth_, frameHeight_);
    // All checks come before the first write, so a refused frame leaves the picture as it was. A
    // frame longer than needed is accepted and its surplus ignored.
    if (frame == nullptr || needed == 0 || length < needed) {
        return false;
    }
    switch (format) {
        case VideoFormat::I420:
            convertI420(frame);
            return true;
        case VideoFormat::YUY2:
            convertYuy2(frame);
            return true;
        case VideoFormat::RGB24:
            convertRgb24(frame);
            return true;
    }
    return false;
}

void EncoderPicture::convertI420(const uint8_t* frame) {
    // Row by row, because the two sides have different strides: frameWidth_ in the source, width_
    // in the picture.
    for (int y = 0; y < copyHeight_; ++y) {
        std::memcpy(luma() + (yOffset_ + y) * width_ + xOffset_, frame + y * frameWidth_,
                    static_cast<size_t>(copyWidth_));
    }
    const int frameChromaWidth = frameWidth_ / 2;
    const uint8_t* frameU = frame + frameWidth_ * frameHeight_;
    const uint8_t* frameV = frameU + frameChromaWidth * (frameHeight_ / 2);
    const int chromaWidth = width_ / 2;
    for (int y = 0; y < copyHeight_ / 2; ++y) {
        // Halved offsets address the same spot in the quarter-size planes: for 160x120 in 176x144
        // the first chroma row starts at 6 * 88 + 4 = 532.
        const int at = (yOffset_ / 2 + y) * chromaWidth + xOffset_ / 2;
        std::memcpy(blueDifference() + at, frameU + y * frameChromaWidth,
                    static_cast<size_t>(copyWidth_ / 2));
        std::memcpy(redDifference() + at, frameV + y * frameChromaWidth, static_cast<size_t>(copyWidth_ / 2));
    }
}

template <typename ConvertRow>
void EncoderPicture::forEachPackedRow(const uint8_t* frame, int bytesPerPixel, ConvertRow convertRow) {
    // Sizes and plane pointers in locals: a byte store may alias any member, so the compiler would reload
    // them at every pixel.
    const int chromaWidth = width_ / 2;
    const int copyWidth = copyWidth_;
    uint8_t* const lumaPlane = luma();
    uint8_t* const uPlane = blueDifference();
    uint8_t* const vPlane = redDifference();
    for (int y = 0; y < copyHeight_; ++y) {
        // Source rows must lie back to back without alignment padding: row 1 of a 160-wide RGB24
        // frame starts at byte 480.
        const uint8_t* row = frame + y * frameWidth_ * bytesPerPixel;
        uint8_t* lumaRow = lumaPlane + (yOffset_ + y) * width_ + xOffset_;
        // 4:2:0: the chroma of the even rows stands for the pair of rows.
        const int chromaAt = (yOffset_ / 2 + y / 2) * chromaWidth + xOffset_ / 2;
        const bool chromaRow = y % 2 == 0;
        convertRow(row, lumaRow, chromaRow ? uPlane + chromaAt : nullptr,
                   chromaRow ? vPlane + chromaAt : nullptr, copyWidth);
    }
}

void EncoderPicture::convertYuy2(const uint8_t* frame) {
    // YUY2 stores two pixels in four bytes, Y U Y V, so the chroma is already shared by the pair
    // and only every other row's has to be dropped. The __restrict promise holds because the three
    // output rows lie in different planes; the frame itself must not overlap the picture's buffer.
    forEachPackedRow(frame, 2,
                     [](const uint8_t* __restrict row, uint8_t* __restrict lumaRow, uint8_t* __restrict uRow,
                        uint8_t* __restrict vRow, int width) {
                         for (int x = 0; x < width; ++x) {
                             lumaRow[x] = row[2 * x];
                         }
                         if (uRow == nullptr) {
                             return;
                         }
                         for (int x = 0; x < width / 2; ++x) {
                             uRow[x] = row[4 * x + 1];
                             vRow[x] = row[4 * x + 3];
                         }
                     });
}

void EncoderPicture::convertRgb24(const uint8_t* frame) {
    forEachPackedRow(frame, 3,
                     [](const uint8_t* __restrict row, uint8_t* __restrict lumaRow, uint8_t* __restrict uRow,
                        uint8_t* __restrict vRow, int width) {
                         for (int x = 0; x < width; ++x) {
                             // Blue is stored first, so the red, green, blue arguments are read
                             // from offset 2 down to 0.
                             lumaRow[x] = LumaOf(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                         }
                         if (uRow == nullptr) {
                             return;
                         }
                         // One sample of each pair gives the pair's chroma.
                         for (int x = 1; x < width; x += 2) {
                             // The right-hand pixel of each pair is sampled: x = 1, 3, 5 fill
                             // chroma 0, 1, 2. An odd last column has no partner and writes no
                             // chroma.
                             const int b = row[3 * x];
                             const int g = row[3 * x + 1];
                             const int r = row[3 * x + 2];
                             uRow[x / 2] = BlueDifferenceOf(r, g, b);
                             vRow[x / 2] = RedDifferenceOf(r, g, b);
                         }
                     });
}

#pragma once

#include "platform/devices/VideoFormat.h"

#include <cstdint>
#include <vector>

/// The picture the H.263 encoder is given: planar YUV 4:2:0 at one of the sizes H.263 has, with the
/// camera's frame centred in it on black when the camera's size is not one of them.
///
/// Size: a width that is a multiple of 176 is taken as it is; any other is enlarged by 1.1 in width and
/// 1.2 in height (truncated), which turns 160x120, 320x240 and 640x480 into 176x144, 352x288 and 704x576.
/// The offsets centre the frame: (encoder size - frame size) / 2.
///
/// Conversion reads only the frame it is given: a frame shorter than its format and size need is refused
/// and the picture keeps the previous frame. RGB24 frames are top-down blue, green, red rows and come out
/// the right way round (not mirrored).
///
/// Ownership: owns its buffer, allocated once. Thread: the video send thread.
class EncoderPicture {
public:
    /// The picture for frames of width x height, filled black (Y 16, U and V 128).
    EncoderPicture(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int XOffset() const { return xOffset_; }
    int YOffset() const { return yOffset_; }
    int FrameWidth() const { return frameWidth_; }
    int FrameHeight() const { return frameHeight_; }

    const uint8_t* Data() const { return buffer_.data(); }
    int Bytes() const { return static_cast<int>(buffer_.size()); }
    const uint8_t* Luma() const { return buffer_.data(); }
    const uint8_t* BlueDifference() const { return buffer_.data() + width_ * height_; }
    const uint8_t* RedDifference() const { return BlueDifference() + (width_ / 2) * (height_ / 2); }

    /// Converts one captured frame of length bytes into the picture: false, picture unchanged, when the
    /// frame is shorter than the format needs at the frame size.
    bool Convert(VideoFormat format, const uint8_t* frame, int length);

    /// The encoder size for a frame size, and the offsets that centre the frame in it.
    static void EncoderSize(int width, int height, int* encoderWidth, int* encoderHeight);

private:
    uint8_t* luma() { return buffer_.data(); }
    uint8_t* blueDifference() { return buffer_.data() + width_ * height_; }
    uint8_t* redDifference() { return blueDifference() + (width_ / 2) * (height_ / 2); }

    void convertI420(const uint8_t* frame);
    /// Calls convertRow(row, luma row, U row, V row, width) for every frame row that lands in the picture;
    /// the chroma rows are null on odd rows.
    template <typename ConvertRow>
    void forEachPackedRow(const uint8_t* frame, int bytesPerPixel, ConvertRow convertRow);
    void convertYuy2(const uint8_t* frame);
    void convertRgb24(const uint8_t* frame);

    int frameWidth_;
    int frameHeight_;
    int width_ = 0;
    int height_ = 0;
    int xOffset_ = 0;
    int yOffset_ = 0;
    /// The part of the frame that lands inside the picture (all of it for every size the encoder takes).
    int copyWidth_ = 0;
    int copyHeight_ = 0;
    std::vector<uint8_t> buffer_;
};

#pragma once

/// The pixel formats a camera frame comes in, numbered as the call engine logs them, in the order the
/// engine asks a camera for them. Every frame is top-down and tightly packed (no row padding).
enum class VideoFormat : int {
    RGB24 = 0,  ///< 3 bytes a pixel: blue, green, red
    I420 = 1,   ///< planar YUV 4:2:0: Y plane, then U and V at half width and half height
    YUY2 = 2,   ///< packed YUV 4:2:2: Y0 U Y1 V for each pair of pixels
};

/// The formats in the order a camera is asked for them.
inline constexpr VideoFormat kVideoFormatPreference[] = {VideoFormat::I420, VideoFormat::YUY2,
                                                         VideoFormat::RGB24};

/// Bytes of one frame of the format and size; 0 for a size that is not positive or not even (every format
/// here halves the width or the height somewhere).
inline int VideoFrameBytes(VideoFormat format, int width, int height) {
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || width > 8192 || height > 8192) {
        return 0;
    }
    switch (format) {
        case VideoFormat::I420:
            return width * height * 3 / 2;
        case VideoFormat::YUY2:
            return width * height * 2;
        case VideoFormat::RGB24:
            return width * height * 3;
    }
    return 0;
}

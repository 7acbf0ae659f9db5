/*
 * Draws test pattern frames in three pixel formats, converts them into an encoder picture and
 * compares the result with the pattern's own colour function. Picture sizes and offsets are
 * checked first, then the placement and orientation of the converted pixels, and last that a
 * refused frame leaves the earlier picture alone. Expected luma comes from the pixel's
 * coordinates, not from the drawn buffer, so one expectation serves all three formats.
 */
#include "media/EncoderPicture.h"
#include "platform/devices/PatternVideoCapture.h"
#include "platform/devices/VideoColour.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> patternFrame(VideoFormat format, int width, int height, int counter) {
    std::vector<uint8_t> frame(static_cast<size_t>(VideoFrameBytes(format, width, height)));
    PatternVideoCapture::Draw(format, width, height, counter, frame.data());
    return frame;
}

uint8_t expectedLuma(int x, int y, int width, int height, int counter) {
    uint8_t rgb[3];
    PatternVideoCapture::ColourAt(x, y, width, height, counter, rgb);
    return LumaOf(rgb[0], rgb[1], rgb[2]);
}

TEST(EncoderPicture, CameraSizesBecomeH263SizesWithCentringOffsets) {
    struct Case {
        int width, height, encoderWidth, encoderHeight, xOffset, yOffset;
    };
    // An offset is half the spare size: 160x120 in 176x144 leaves 16 columns and 24 rows, hence 8
    // and 12. Sizes that already match get no border.
    const Case cases[] = {
        {176, 144, 176, 144, 0, 0},   {352, 288, 352, 288, 0, 0},   {160, 120, 176, 144, 8, 12},
        {320, 240, 352, 288, 16, 24}, {640, 480, 704, 576, 32, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const EncoderPicture picture(c.width, c.height);
        EXPECT_EQ(picture.Width(), c.encoderWidth);
        EXPECT_EQ(picture.Height(), c.encoderHeight);
        EXPECT_EQ(picture.XOffset(), c.xOffset);
        EXPECT_EQ(picture.YOffset(), c.yOffset);
        // One byte of luma per pixel and two chroma planes of a quarter of that each: 176x144
        // gives 38016 bytes.
        EXPECT_EQ(picture.Bytes(), c.encoderWidth * c.encoderHeight * 3 / 2);
    }
}

// Every format lands centred, right way round, on black: the frame's luma inside, 16 outside, and the
// chroma outside at 128.
TEST(EncoderPicture, EveryFormatIsCentredOnBlackTheRightWayRound) {
    const int width = 160;
    const int height = 120;
    for (VideoFormat format : {VideoFormat::I420, VideoFormat::YUY2, VideoFormat::RGB24}) {
        SCOPED_TRACE(static_cast<int>(format));
        EncoderPicture picture(width, height);
        const std::vector<uint8_t> frame = patternFrame(format, width, height, 5);
        ASSERT_TRUE(picture.Convert(format, frame.data(), static_cast<int>(frame.size())));
        int wrong = 0;
        for (int y = 0; y < picture.Height(); ++y) {
            for (int x = 0; x < picture.Width(); ++x) {
                // Picture coordinates become frame coordinates, which are negative in the left and
                // top border: x = 0 gives fx = -8 here.
                const int fx = x - picture.XOffset();
                const int fy = y - picture.YOffset();
                const bool inside = fx >= 0 && fx < width && fy >= 0 && fy < height;
                const int expected = inside ? expectedLuma(fx, fy, width, height, 5) : 16;
                // Mismatches are counted and checked once after the loops, so a shifted or
                // mirrored picture gives one failure and not thousands.
                wrong += picture.Luma()[y * picture.Width() + x] != expected ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
        const int chromaWidth = picture.Width() / 2;
        EXPECT_EQ(picture.BlueDifference()[0], 128);
        // The last sample of the plane, index 88 * 72 - 1 = 6335, lies in the bottom right border,
        // as index 0 above lies in the top left one.
        EXPECT_EQ(picture.RedDifference()[chromaWidth * (picture.Height() / 2) - 1], 128);
        // The white block's chroma sits at the block, up and to the left, not mirrored to the right.
        const int blockX = (picture.XOffset() + width / 8 + 4) / 2;
        // Chroma has half the resolution both ways, so picture coordinates are halved: (12 + 15 +
        // 4) / 2 = 15, and likewise 16 for x.
        const int blockY = (picture.YOffset() + height / 8 + 4) / 2;
        EXPECT_NEAR(picture.BlueDifference()[blockY * chromaWidth + blockX], 128, 2);
        EXPECT_NEAR(picture.RedDifference()[blockY * chromaWidth + blockX], 128, 2);
        // Four pixels inside the frame's right edge at half its height, chroma sample (82, 36).
        // Red is well above the neutral 128 here, so swapped chroma planes or a mirrored row would
        // show.
        const int redRightX = (picture.XOffset() + width - 4) / 2;
        const int redRightY = (picture.YOffset() + height / 2) / 2;
        EXPECT_GT(picture.RedDifference()[redRightY * chromaWidth + redRightX], 150);
    }
}

TEST(EncoderPicture, ShortFrameIsRefusedAndThePictureKept) {
    const int width = 320;
    const int height = 240;
    for (VideoFormat format : {VideoFormat::I420, VideoFormat::YUY2, VideoFormat::RGB24}) {
        SCOPED_TRACE(static_cast<int>(format));
        EncoderPicture picture(width, height);
        const std::vector<uint8_t> first = patternFrame(format, width, height, 1);
        ASSERT_TRUE(picture.Convert(format, first.data(), static_cast<int>(first.size())));
        // Copies the whole picture, luma and both chroma planes, so that a conversion which wrote
        // anything before refusing is noticed.
        const std::vector<uint8_t> before(picture.Data(), picture.Data() + picture.Bytes());
        // A heap block of exactly the short length: a read past it is caught by the address sanitizer.
        std::vector<uint8_t> shortFrame = patternFrame(format, width, height, 2);
        shortFrame.resize(shortFrame.size() - 1);
        shortFrame.shrink_to_fit();
        EXPECT_FALSE(picture.Convert(format, shortFrame.data(), static_cast<int>(shortFrame.size())));
        EXPECT_EQ(std::vector<uint8_t>(picture.Data(), picture.Data() + picture.Bytes()), before);
    }
}

}  // namespace

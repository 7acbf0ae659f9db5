/*
 * Checks a synthetic camera that draws a moving test picture. A camera goes through Open,
 * SetFormat and Grab in that order, and Grab returns the frame's size in bytes, or -1 when no
 * format is set. The picture carries a frame counter that starts at 0 and can be read back from
 * the luma. Options make the camera refuse a device or a format, insist on its own size, or report
 * an oversize frame.
 */
#include "platform/devices/PatternVideoCapture.h"
#include "platform/devices/VideoColour.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Options = PatternVideoCapture::Options;

// The luma plane of a frame in any format, so one check reads the counter of all three.
std::vector<uint8_t> lumaOf(VideoFormat format, const std::vector<uint8_t>& frame, int width, int height) {
    // Rows are taken as packed, without padding. Pixel 5, for example, is byte 5 in I420, where
    // the luma plane comes first, byte 10 in YUY2, where luma and chroma bytes alternate, and
    // bytes 15 to 17 in RGB24.
    std::vector<uint8_t> luma(static_cast<size_t>(width * height));
    for (int i = 0; i < width * height; ++i) {
        switch (format) {
            case VideoFormat::I420:
                luma[static_cast<size_t>(i)] = frame[static_cast<size_t>(i)];
                break;
            case VideoFormat::YUY2:
                luma[static_cast<size_t>(i)] = frame[static_cast<size_t>(2 * i)];
                break;
            case VideoFormat::RGB24: {
                // The bytes are stored blue first, while LumaOf takes red first. Mixing them up
                // would give a wrong luma without any error.
                const int b = frame[static_cast<size_t>(3 * i)];
                const int g = frame[static_cast<size_t>(3 * i + 1)];
                const int r = frame[static_cast<size_t>(3 * i + 2)];
                luma[static_cast<size_t>(i)] = LumaOf(r, g, b);
                break;
            }
        }
    }
    return luma;
}

TEST(PatternVideoCapture, EveryFormatAtAnySizeCarriesItsFrameCounter) {
    struct Case {
        VideoFormat format;
        int width, height;
    };
    // A 702 pixel RGB24 row is 2106 bytes, no multiple of four, so rows padded to four bytes would
    // not match the packed reading in lumaOf.
    const Case cases[] = {{VideoFormat::I420, 176, 144},  {VideoFormat::YUY2, 320, 240},
                          {VideoFormat::RGB24, 160, 120}, {VideoFormat::I420, 128, 96},
                          {VideoFormat::YUY2, 640, 480},  {VideoFormat::RGB24, 702, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.format) << " " << c.width << "x" << c.height);
        // A new camera for each case, so the counter starts at 0 again.
        PatternVideoCapture camera;
        ASSERT_TRUE(camera.Open(0));
        ASSERT_TRUE(camera.SetFormat(c.format, c.width, c.height));
        EXPECT_EQ(camera.Width(), c.width);
        const int bytes = VideoFrameBytes(c.format, c.width, c.height);
        std::vector<uint8_t> frame(static_cast<size_t>(bytes));
        // Empty at first, so the check for movement only means something from the second frame on.
        std::vector<uint8_t> previous;
        for (int counter = 0; counter < 3; ++counter) {
            ASSERT_EQ(camera.Grab(frame.data(), bytes, 100), bytes);
            const std::vector<uint8_t> luma = lumaOf(c.format, frame, c.width, c.height);
            EXPECT_EQ(PatternVideoCapture::ReadCounter(luma.data(), c.width, c.width, c.height), counter);
            // The picture moves from frame to frame.
            EXPECT_NE(frame, previous);
            previous = frame;
        }
    }
}

TEST(PatternVideoCapture, PictureTellsLeftFromRightAndTopFromBottom) {
    const int width = 176;
    const int height = 144;
    // At 176 x 144 the three points are (26, 22), (150, 22) and (26, 108).
    uint8_t upperLeft[3], upperRight[3], lowerLeft[3];
    // Inside the white block, and where the block would be if mirrored or flipped.
    PatternVideoCapture::ColourAt(width / 8 + 4, height / 8 + 4, width, height, 0, upperLeft);
    PatternVideoCapture::ColourAt(width - width / 8 - 4, height / 8 + 4, width, height, 0, upperRight);
    PatternVideoCapture::ColourAt(width / 8 + 4, height - height / 4, width, height, 0, lowerLeft);
    // Three bytes add up to 765 only if each is 255, which is white. At the other two points one
    // component below 255 is enough to rule white out.
    EXPECT_EQ(upperLeft[0] + upperLeft[1] + upperLeft[2], 3 * 255);
    EXPECT_LT(upperRight[1], 255);
    EXPECT_LT(lowerLeft[1], 255);
}

TEST(PatternVideoCapture, StandsInForCamerasThatRefuse) {
    Options noDevice;
    // With index -1 there is no device at all, so even index 0 does not open.
    noDevice.deviceIndex = -1;
    PatternVideoCapture absent(noDevice);
    EXPECT_FALSE(absent.Open(0));
    EXPECT_EQ(absent.Describe(0), "");

    Options onlyRgb;
    onlyRgb.formats = {VideoFormat::RGB24};
    PatternVideoCapture rgbOnly(onlyRgb);
    // A refusal is not final: the same object then opens device 0, and takes RGB24 after turning
    // down two other formats.
    EXPECT_FALSE(rgbOnly.Open(1));
    ASSERT_TRUE(rgbOnly.Open(0));
    EXPECT_FALSE(rgbOnly.SetFormat(VideoFormat::I420, 176, 144));
    EXPECT_FALSE(rgbOnly.SetFormat(VideoFormat::YUY2, 176, 144));
    EXPECT_TRUE(rgbOnly.SetFormat(VideoFormat::RGB24, 176, 144));

    Options ownSize;
    ownSize.fixedWidth = 320;
    ownSize.fixedHeight = 240;
    PatternVideoCapture fixed(ownSize);
    ASSERT_TRUE(fixed.Open(0));
    // SetFormat succeeds although the camera keeps its own size, so a caller must read Width and
    // Height afterwards instead of relying on what it asked for.
    ASSERT_TRUE(fixed.SetFormat(VideoFormat::YUY2, 176, 144));
    EXPECT_EQ(fixed.Width(), 320);
    EXPECT_EQ(fixed.Height(), 240);
}

TEST(PatternVideoCapture, OversizeFrameIsReportedButNotWritten) {
    Options options;
    // Grabs are counted from 0, so this marks the second one.
    options.oversizeGrabs = {1};
    PatternVideoCapture camera(options);
    ASSERT_TRUE(camera.Open(0));
    ASSERT_TRUE(camera.SetFormat(VideoFormat::I420, 176, 144));
    const int capacity = 704 * 576 * 3;
    std::vector<uint8_t> buffer(static_cast<size_t>(capacity), 0xAB);
    // A 176 x 144 I420 frame is 38016 bytes: 25344 of luma and half as many again of chroma.
    EXPECT_EQ(camera.Grab(buffer.data(), capacity, 100), 176 * 144 * 3 / 2);
    // The picture changes with the counter, so a later frame written by mistake would differ from
    // this copy. Grab's result can be larger than what it wrote, and a caller must compare it with
    // its capacity before using the buffer.
    const std::vector<uint8_t> first = buffer;
    EXPECT_EQ(camera.Grab(buffer.data(), capacity, 100), PatternVideoCapture::kOversizeBytes);
    EXPECT_EQ(buffer, first);
    // A frame bigger than the caller's buffer is not written either.
    EXPECT_EQ(camera.Grab(buffer.data(), 100, 100), 176 * 144 * 3 / 2);
    EXPECT_EQ(buffer, first);
}

TEST(PatternVideoCapture, GrabWithoutAFormatFails) {
    PatternVideoCapture camera;
    uint8_t buffer[16];
    // Grab gives -1 both before Open and between Open and SetFormat.
    EXPECT_EQ(camera.Grab(buffer, 16, 10), -1);
    ASSERT_TRUE(camera.Open(0));
    EXPECT_EQ(camera.Grab(buffer, 16, 10), -1);
    // I420 stores chroma at half the width, and 175 cannot be halved evenly.
    EXPECT_FALSE(camera.SetFormat(VideoFormat::I420, 175, 144));
}

}  // namespace

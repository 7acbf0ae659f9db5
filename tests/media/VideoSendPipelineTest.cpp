/*
 * Runs a send pipeline on a synthetic camera and checks what comes out of it. The encoding cases
 * build a pipeline around a pattern camera, call SetUp, pull pictures with NextPicture and decode
 * the bytes found at Encoded. The pattern can be recomputed for any pixel and carries a frame
 * counter, so a decoded picture shows both whether it lies in the right place and which frame it
 * came from. Other cases check the preview pictures given to a sink, the reason and code pair
 * returned by a failed SetUp, and the text describing a camera failure.
 */
#include "H263TestDecoder.h"
#include "support/TestSupport.h"

#include "media/VideoFrameSink.h"
#include "media/VideoSendPipeline.h"
#include "platform/devices/PatternVideoCapture.h"
#include "platform/devices/V4l2VideoCapture.h"
#include "platform/devices/VideoColour.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <string>
#include <vector>

namespace {

using Options = PatternVideoCapture::Options;

// Keeps every preview picture in order of arrival. The vector has no lock, so it suits pictures
// delivered on the thread that calls NextPicture.
struct RecordingFrameSink : VideoFrameSink {
    std::vector<QImage> pictures;
    void OnLocalPicture(const QImage& picture) override { pictures.push_back(picture); }
};

// The options are taken by value and moved into the camera, so a caller's own copy stays usable.
// The pipeline owns the camera.
std::unique_ptr<VideoSendPipeline> pipelineWith(Options options) {
    return std::make_unique<VideoSendPipeline>(nullptr,
                                               std::make_unique<PatternVideoCapture>(std::move(options)));
}

// Encodes pictures until the decoder gives one back (it may hold the first back); fails the test if none.
H263TestDecoder::Picture nextDecoded(VideoSendPipeline& pipeline, H263TestDecoder& decoder) {
    H263TestDecoder::Picture picture;
    for (int i = 0; i < 3; ++i) {
        const int bytes = pipeline.NextPicture();
        // ASSERT macros need a function returning void, so a failed encode is only recorded here;
        // the test below keeps a bad length from the decoder.
        EXPECT_GT(bytes, 0);
        if (bytes > 0 && decoder.Decode(pipeline.Encoded(), bytes, &picture)) {
            return picture;
        }
    }
    // The picture is still returned after the failure. Callers assert its width and height before
    // they read any pixel, which stops them on an empty one.
    ADD_FAILURE() << "no picture decoded";
    return picture;
}

// The camera's own picture at its place in the decoded one: mean absolute luma error against the pattern.
double lumaError(const H263TestDecoder::Picture& decoded, int xOffset, int yOffset, int width, int height,
                 int counter) {
    // The window at the offsets must lie wholly inside the decoded picture: 320 x 240 at 16, 24
    // ends at 336, 264 within 352 x 288.
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t rgb[3];
            PatternVideoCapture::ColourAt(x, y, width, height, counter, rgb);
            const int luma = LumaOf(rgb[0], rgb[1], rgb[2]);
            sum += std::abs(decoded.LumaAt(x + xOffset, y + yOffset) - luma);
        }
    }
    return sum / (width * height);
}

// Reads the counter from the camera's window without copying it out: the pointer starts at the
// window's first sample and the stride stays the full decoded width. At 16, 24 in a 352 wide
// picture the start is 24 * 352 + 16 = 8464.
int counterOf(const H263TestDecoder::Picture& decoded, int xOffset, int yOffset, int width, int height) {
    return PatternVideoCapture::ReadCounter(decoded.luma.data() + yOffset * decoded.width + xOffset,
                                            decoded.width, width, height);
}

TEST(VideoSendPipeline, I420AtQcifIsEncodedAsItIs) {
    auto pipeline = pipelineWith({});
    ASSERT_EQ(pipeline->SetUp(0, 176, 144, 0), (VideoSendPipeline::Failure{0, 0}));
    EXPECT_EQ(pipeline->CaptureFormat(), VideoFormat::I420);
    EXPECT_EQ(pipeline->Picture()->XOffset(), 0);
    EXPECT_EQ(pipeline->Picture()->YOffset(), 0);
    H263TestDecoder decoder;
    const H263TestDecoder::Picture decoded = nextDecoded(*pipeline, decoder);
    ASSERT_EQ(decoded.width, 176);
    ASSERT_EQ(decoded.height, 144);
    // The coding is lossy, so the mean error has a limit instead of being required to be zero.
    EXPECT_LT(lumaError(decoded, 0, 0, 176, 144, 0), 6.0);
    EXPECT_EQ(counterOf(decoded, 0, 0, 176, 144), 0);
}

TEST(VideoSendPipeline, Yuy2CameraOfItsOwnSizeIsCentredInCifOnBlack) {
    Options options;
    options.formats = {VideoFormat::YUY2};
    // The fixed size wins over the 176 x 144 asked of SetUp. 320 x 240 needs the 352 x 288
    // picture, which leaves (352 - 320) / 2 = 16 columns and (288 - 240) / 2 = 24 rows on each
    // side.
    options.fixedWidth = 320;
    options.fixedHeight = 240;
    auto pipeline = pipelineWith(options);
    ASSERT_EQ(pipeline->SetUp(0, 176, 144, 0), (VideoSendPipeline::Failure{0, 0}));
    EXPECT_EQ(pipeline->CaptureWidth(), 320);
    EXPECT_EQ(pipeline->Picture()->XOffset(), 16);
    EXPECT_EQ(pipeline->Picture()->YOffset(), 24);
    H263TestDecoder decoder;
    const H263TestDecoder::Picture decoded = nextDecoded(*pipeline, decoder);
    ASSERT_EQ(decoded.width, 352);
    ASSERT_EQ(decoded.height, 288);
    EXPECT_LT(lumaError(decoded, 16, 24, 320, 240, 0), 6.0);
    EXPECT_EQ(counterOf(decoded, 16, 24, 320, 240), 0);
    // The borders are black: top band, left band, right band, bottom band.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{100, 5}, {4, 150}, {345, 150}, {200, 280}}) {
        // The camera covers columns 16 to 335 and rows 24 to 263, so each point lies outside it.
        // Black is luma 16 here, with 4 either way for coding loss.
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_NEAR(decoded.LumaAt(x, y), 16, 4);
    }
}

TEST(VideoSendPipeline, Rgb24IsSentTheRightWayRound) {
    Options options;
    options.formats = {VideoFormat::RGB24};
    auto pipeline = pipelineWith(options);
    ASSERT_EQ(pipeline->SetUp(0, 160, 120, 0), (VideoSendPipeline::Failure{0, 0}));
    H263TestDecoder decoder;
    const H263TestDecoder::Picture decoded = nextDecoded(*pipeline, decoder);
    ASSERT_EQ(decoded.width, 176);
    ASSERT_EQ(decoded.height, 144);
    // A mirrored or flipped picture misses both the block and the counter.
    EXPECT_LT(lumaError(decoded, 8, 12, 160, 120, 0), 6.0);
    // This point is 38, 37 in the decoded picture, 10 pixels inside the white block. The next
    // check takes the same distance from the right edge, at 138, 37, where a mirrored picture
    // would show the white.
    EXPECT_GT(decoded.LumaAt(8 + 160 / 8 + 10, 12 + 120 / 8 + 10), 220);
    EXPECT_LT(decoded.LumaAt(8 + 160 - 160 / 8 - 10, 12 + 120 / 8 + 10), 200);
}

TEST(VideoSendPipeline, OversizeFrameIsNotCopiedAndThePreviousOneIsSentAgain) {
    Options options;
    // Grabs count from 0, so the second one is too large.
    options.oversizeGrabs = {1};
    auto pipeline = pipelineWith(options);
    ASSERT_EQ(pipeline->SetUp(0, 176, 144, 0), (VideoSendPipeline::Failure{0, 0}));
    H263TestDecoder decoder;
    std::vector<int> counters;
    for (int i = 0; i < 3; ++i) {
        const int bytes = pipeline->NextPicture();
        ASSERT_GT(bytes, 0);
        H263TestDecoder::Picture decoded;
        // Each picture must decode on its own turn. nextDecoded would skip one held back and the
        // counters would no longer line up with the grabs.
        ASSERT_TRUE(decoder.Decode(pipeline->Encoded(), bytes, &decoded));
        counters.push_back(counterOf(decoded, 0, 0, 176, 144));
    }
    // The second picture repeats frame 0. The third shows 2, not 1, because the refused grab still
    // used up a frame number.
    EXPECT_EQ(counters, (std::vector<int>{0, 0, 2}));
}

TEST(VideoSendPipeline, PreviewPicturesReachTheSinkAtTheCameraSize) {
    Options options;
    options.formats = {VideoFormat::YUY2};
    options.fixedWidth = 320;
    options.fixedHeight = 240;
    auto pipeline = pipelineWith(options);
    RecordingFrameSink sink;
    pipeline->SetFrameSink(&sink);
    ASSERT_EQ(pipeline->SetUp(0, 176, 144, 0), (VideoSendPipeline::Failure{0, 0}));
    for (int i = 0; i < 3; ++i) {
        pipeline->NextPicture();
    }
    // One preview for each call to NextPicture, and none from SetUp.
    ASSERT_EQ(sink.pictures.size(), 3u);
    const QImage& last = sink.pictures.back();
    EXPECT_EQ(last.size(), QSize(320, 240));
    // The block is white at the upper left, the right edge red, with no black border around the camera.
    const QColor block = last.pixelColor(320 / 8 + 10, 240 / 8 + 10);
    EXPECT_GT(block.red(), 235);
    EXPECT_GT(block.green(), 235);
    const QColor right = last.pixelColor(316, 120);
    EXPECT_GT(right.red(), 200);
    EXPECT_LT(right.green(), 110);
}

TEST(VideoSendPipeline, SetUpFailuresCarryTheirReasonAndCode) {
    // In these rows reason 11 goes with a camera that fails and 12 with a working camera whose
    // pictures cannot be encoded as asked.
    struct Case {
        const char* name;
        Options options;
        int videoCodec;
        VideoSendPipeline::Failure expected;
    };
    Options noDevice;
    noDevice.deviceIndex = -1;
    Options noFormat;
    noFormat.formats = {};
    const Case cases[] = {
        {"no device", noDevice, 0, {11, -1}},
        {"no accepted format", noFormat, 0, {11, -2}},
        {"H.264 asked", Options{}, 1, {12, -2}},
        // A camera that fails comes first: its error is the one reported.
        {"no device and H.264", noDevice, 1, {11, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFrameSink sink;
        auto pipeline = pipelineWith(c.options);
        pipeline->SetFrameSink(&sink);
        EXPECT_EQ(pipeline->SetUp(0, 176, 144, c.videoCodec), c.expected);
        // After a failed SetUp the pipeline gives no bytes and shows no preview, even with a sink
        // attached.
        EXPECT_EQ(pipeline->NextPicture(), -1);
        EXPECT_TRUE(sink.pictures.empty());
    }
    // A machine without a camera: the V4L2 camera finds no device.
    testsupport::TempDir noCameras;
    // The empty folder takes the place of the device directory, so the result does not depend on
    // cameras in the machine running the test.
    VideoSendPipeline v4l2(nullptr, std::make_unique<V4l2VideoCapture>(noCameras.path()));
    EXPECT_EQ(v4l2.SetUp(0, 176, 144, 0), (VideoSendPipeline::Failure{11, -1}));
    // A null camera is accepted and reported with the same pair as a missing device.
    VideoSendPipeline withoutCamera(nullptr, nullptr);
    EXPECT_EQ(withoutCamera.SetUp(0, 176, 144, 0), (VideoSendPipeline::Failure{11, -1}));
}

// What the user is told of a camera that fails: which one, and why.
TEST(VideoSendPipeline, ACameraThatFailsIsNamedWithTheReason) {
    testsupport::TempDir folder;
    // Only video1 exists, as a plain file: index 0 finds no node, while index 1 finds one that
    // cannot serve as a camera.
    ASSERT_TRUE(testsupport::writeFile(folder.file("video1"), "plain file"));
    Options noFormat;
    noFormat.formats = {};
    struct {
        const char* name;
        std::unique_ptr<VideoCaptureDevice> camera;
        int index;
        std::string failure;  ///< empty: only its start is known, the path
    } cases[] = {
        {"no such device", std::make_unique<V4l2VideoCapture>(folder.path()), 0,
         folder.file("video0") + ": No such file or directory"},
        {"a node that is no camera", std::make_unique<V4l2VideoCapture>(folder.path()), 1, ""},
        {"no format taken", std::make_unique<PatternVideoCapture>(noFormat), 0,
         "Test pattern: gives no pictures in I420, YUY2 or RGB24 at 176x144"},
        {"no camera at all", nullptr, 0, "no camera"},
        {"a camera that works", std::make_unique<PatternVideoCapture>(Options{}), 0, ""},
    };
    // The rows own their cameras, so the loop needs a non-const reference to move each one out; a
    // row can be used only once.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty failure text has two meanings in the table. The working camera must report
        // exactly that, while the plain file must report some text.
        const bool works = std::string(c.name) == "a camera that works";
        VideoSendPipeline pipeline(nullptr, std::move(c.camera));
        EXPECT_EQ(pipeline.SetUp(c.index, 176, 144, 0).reason, works ? 0 : 11);
        if (!c.failure.empty() || works) {
            EXPECT_EQ(pipeline.CameraFailure(), c.failure);
        } else {
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means the text begins with the path. The system's wording after it is left open.
            EXPECT_EQ(pipeline.CameraFailure().rfind(folder.file("video1") + ": ", 0), 0U)
                << pipeline.CameraFailure();
        }
    }
}

TEST(VideoSendPipeline, EncoderRefusesASizeH263DoesNotHave) {
    // The default pattern camera accepts the odd size, so the failure comes from the encoder and
    // carries reason 12, not 11.
    auto pipeline = pipelineWith({});
    // 200 x 100 grows to 220 x 120, not an H.263 picture size.
    EXPECT_EQ(pipeline->SetUp(0, 200, 100, 0), (VideoSendPipeline::Failure{12, -5}));
}

}  // namespace

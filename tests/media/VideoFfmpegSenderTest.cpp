#include "VideoReceiveFixture.h"
#include "support/TestSupport.h"

#include "media/XVideoPlayer.h"
#include "platform/devices/PatternVideoCapture.h"
#include "platform/devices/VideoFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace videoreceive;

// ffmpeg, knowing nothing of this code, encodes the pattern camera's pictures and sends them as RTP/AVP 98
// in the RFC 4629 format, cut at its groups of blocks: the receive thread rebuilds and shows them.
TEST(VideoFfmpegSender, PicturesSentInTheStandardFormatAreDecoded) {
    constexpr int kWidth = 176;
    constexpr int kHeight = 144;
    constexpr int kFrames = 45;
    testsupport::TempDir folder;
    std::string frames;
    std::vector<uint8_t> frame(static_cast<size_t>(VideoFrameBytes(VideoFormat::I420, kWidth, kHeight)));
    for (int i = 0; i < kFrames; ++i) {
        PatternVideoCapture::Draw(VideoFormat::I420, kWidth, kHeight, i, frame.data());
        frames.append(frame.begin(), frame.end());
    }
    ASSERT_TRUE(testsupport::writeFile(folder.file("pattern.yuv"), frames));

    ReceivingCall call;
    call.output.SetSink(&call.sink);
    XVideoPlayer player(call.links());
    // RTP counts only from an address that passed a check: ffmpeg sends from the port that did.
    int sourcePort = 0;
    {
        VideoPeerSocket source;
        ASSERT_FALSE(pair(call, source).empty());
        sourcePort = source.port();
    }
    const int rtcpPort = testsupport::freeUdpPort();
    const std::string url = "rtp://127.0.0.1:" + std::to_string(ntohs(call.destination().sin_port)) +
                            "?localrtpport=" + std::to_string(sourcePort) +
                            "&localrtcpport=" + std::to_string(rtcpPort) + "&pkt_size=500";
    testsupport::TestProcess sender;
    ASSERT_TRUE(sender.start({"ffmpeg",
                              "-nostdin",
                              "-hide_banner",
                              "-re",
                              "-f",
                              "rawvideo",
                              "-pix_fmt",
                              "yuv420p",
                              "-s",
                              "176x144",
                              "-r",
                              "15",
                              "-i",
                              folder.file("pattern.yuv"),
                              "-c:v",
                              "h263",
                              "-g",
                              "10",
                              "-q:v",
                              "2",
                              "-ps",
                              "400",
                              "-payload_type",
                              "98",
                              "-f",
                              "rtp",
                              url},
                             folder.file("ffmpeg.log")))
        << sender.failure();
    EXPECT_TRUE(waitFor([&] { return call.sink.count() >= 10; }, 30s)) << sender.log();
    sender.stop();
    const QImage last = call.sink.latest();
    ASSERT_EQ(last.size(), QSize(kWidth, kHeight));
    EXPECT_GE(lumaPsnr(last), 30.0);
    // Cut at its groups of blocks, each picture came in several packets, and none was thrown away half-built.
    EXPECT_EQ(call.countLog("Non-empty buffer before frame start"), 0);
}

}  // namespace

#include "support/TestSupport.h"

#include "media/H263Packetizer.h"
#include "media/VideoSendPipeline.h"
#include "net/UDPSTUNSocket.h"
#include "platform/devices/PatternVideoCapture.h"
#include "platform/devices/VideoColour.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

bool udpPortFree(int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// An even port whose odd neighbour (where the receiver listens for RTCP) is free too.
int freeRtpPort() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int port = testsupport::freeUdpPort() & ~1;
        if (port > 1024 && udpPortFree(port) && udpPortFree(port + 1)) {
            return port;
        }
    }
    return -1;
}

long fileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

// ffmpeg, knowing nothing of this code, receives the packets as RTP/AVP 98 H263-1998 from an SDP file and
// decodes them: the pictures come out at the sent size and show the camera's picture.
TEST(VideoFfmpegReceiver, DecodesTheSentPicturesAtTheirSize) {
    constexpr int kFrames = 12;
    constexpr int kWidth = 352;
    constexpr int kHeight = 288;
    testsupport::TempDir folder;
    const int port = freeRtpPort();
    ASSERT_GT(port, 0);
    const std::string sdp =
        "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=video\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
        "m=video " +
        std::to_string(port) + " RTP/AVP 98\r\na=rtpmap:98 H263-1998/90000\r\n";
    ASSERT_TRUE(testsupport::writeFile(folder.file("stream.sdp"), sdp));
    const std::string output = folder.file("pictures.gray");
    testsupport::TestProcess receiver;
    ASSERT_TRUE(receiver.start(
        {"ffmpeg", "-nostdin", "-hide_banner", "-protocol_whitelist", "file,udp,rtp", "-analyzeduration",
         "2000000", "-i", folder.file("stream.sdp"), "-frames:v", std::to_string(kFrames), "-vsync",
         "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "-y", output},
        folder.file("ffmpeg.log")))
        << receiver.failure();

    PatternVideoCapture::Options options;
    options.formats = {VideoFormat::YUY2};
    options.fixedWidth = 320;
    options.fixedHeight = 240;
    VideoSendPipeline pipeline(nullptr, std::make_unique<PatternVideoCapture>(options));
    ASSERT_EQ(pipeline.SetUp(0, 320, 240, 0), (VideoSendPipeline::Failure{0, 0}));
    H263Packetizer packetizer(98, nullptr);
    UDPSTUNSocket socket(nullptr);
    ASSERT_TRUE(socket.IsReady());
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(static_cast<uint16_t>(port));
    destination.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const H263Packetizer::Send send = [&](const RTP_Packet& packet) { socket.Write(&packet, destination); };

    // The receiver may start listening at any picture: keep sending until it has its pictures and ends.
    int sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (receiver.running() && std::chrono::steady_clock::now() < deadline) {
        const int bytes = pipeline.NextPicture();
        ASSERT_GT(bytes, 0);
        packetizer.WriteBufferL(pipeline.Encoded(), bytes, &send);
        ++sent;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(receiver.running()) << receiver.log();
    const std::string log = receiver.log();
    EXPECT_NE(log.find("352x288"), std::string::npos) << log;
    const long pictureBytes = static_cast<long>(kWidth) * kHeight;
    ASSERT_EQ(fileSize(output), kFrames * pictureBytes) << log;

    // Pictures before the receiver's first intra picture may be grey; the last one follows an intra picture
    // (one every 10) and shows the pattern at its place.
    const std::string pictures = testsupport::readFile(output);
    const auto* last = reinterpret_cast<const uint8_t*>(pictures.data()) + (kFrames - 1) * pictureBytes;
    const int counter = PatternVideoCapture::ReadCounter(last + 24 * kWidth + 16, kWidth, 320, 240);
    ASSERT_GE(counter, 0);
    ASSERT_LT(counter, sent);
    double error = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint8_t rgb[3];
            PatternVideoCapture::ColourAt(x, y, 320, 240, counter, rgb);
            const int luma = LumaOf(rgb[0], rgb[1], rgb[2]);
            error += std::abs(last[(y + 24) * kWidth + x + 16] - luma);
        }
    }
    EXPECT_LT(error / (320 * 240), 8.0);
}

}  // namespace

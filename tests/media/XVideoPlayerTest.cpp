#include "SizeChangingH263.h"
#include "VideoReceiveFixture.h"
#include "support/Screenshots.h"

#include "base/ZMutex.h"
#include "base/ZTime.h"
#include "call/NullVandrelCallback.h"
#include "call/VandrelCandidateTables.h"
#include "call/VandrelMYCandidate.h"
#include "call/VandrelVideoLink.h"
#include "media/H263Packetizer.h"
#include "media/VideoFrameSink.h"
#include "media/VideoOutput.h"
#include "media/VideoSendPipeline.h"
#include "media/XVideoPlayer.h"
#include "net/STUNMessage.h"
#include "net/UDPSTUNSocket.h"
#include "net/ZConnection.h"
#include "platform/devices/PatternVideoCapture.h"
#include "platform/devices/VideoColour.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace videoreceive;

// The send side's pictures of the pattern camera, as the packets that carry them.
class PictureSource {
public:
    PictureSource(int width, int height) : pipeline_(nullptr, std::make_unique<PatternVideoCapture>()) {
        EXPECT_EQ(pipeline_.SetUp(0, width, height, 0), (VideoSendPipeline::Failure{0, 0}));
    }
    std::vector<Bytes> nextPicture() {
        std::vector<Bytes> packets;
        const H263Packetizer::Send send = [&](const RTP_Packet& packet) {
            packets.emplace_back(packet.data, packet.data + packet.length);
        };
        const int bytes = pipeline_.NextPicture();
        EXPECT_GT(bytes, 0);
        packetizer_.WriteBufferL(pipeline_.Encoded(), bytes, &send);
        return packets;
    }

private:
    VideoSendPipeline pipeline_;
    H263Packetizer packetizer_{98, nullptr};
};

// The send side's packets through a socket, with one packet lost and two swapped: the pictures come out
// at their size, concealment keeps the stream going, the losses count as slips, and once an intra picture
// has passed each picture matches its source.
TEST(XVideoPlayer, RebuildsDecodesAndDeliversThroughLossAndReorder) {
    ReceivingCall call;
    call.output.SetSink(&call.sink);
    XVideoPlayer player(call.links());
    VideoPeerSocket peer;
    ASSERT_FALSE(pair(call, peer).empty());

    PictureSource source(352, 288);
    constexpr int kPictures = 24;
    std::vector<Bytes> packets;
    std::vector<size_t> pictureEnds;
    for (int i = 0; i < kPictures; ++i) {
        for (Bytes& packet : source.nextPicture()) {
            packets.push_back(std::move(packet));
        }
        pictureEnds.push_back(packets.size());
    }
    // Packet 5 is lost and 9 and 10 come the wrong way round, early in the stream.
    std::swap(packets[9], packets[10]);
    packets.erase(packets.begin() + 5);
    size_t sent = 0;
    for (size_t end : pictureEnds) {
        // The pictures of a camera come paced; so do these, roughly.
        for (; sent < std::min(end - 1, packets.size()); ++sent) {
            peer.sendTo(call.destination(), packets[sent]);
        }
        std::this_thread::sleep_for(3ms);
    }
    for (; sent < packets.size(); ++sent) {
        peer.sendTo(call.destination(), packets[sent]);
    }
    // The parser holds the last picture back until another starts.
    ASSERT_TRUE(waitFor([&] { return call.sink.count() >= kPictures - 3; })) << call.sink.count();
    // The first packet (a stream that does not start at 1), the loss and the swap.
    EXPECT_GE(player.Slips(), 4);
    EXPECT_EQ(call.output.PictureSize(), QSize(352, 288));
    EXPECT_LE(call.sink.buffers(), 2u);

    const QImage last = call.sink.latest();
    ASSERT_EQ(last.size(), QSize(352, 288));
    EXPECT_GE(lumaPsnr(last), 30.0);
    EXPECT_TRUE(testsupport::saveScreenshot(last, "video-receive-cif"));
    EXPECT_TRUE(call.callback.errors().empty());
}

// Only the peer is heard, and only where a check proved it: a stranger's checks, answers, pictures and
// receiver reports change nothing, while the peer's are answered, learnt once, decoded and followed.
TEST(XVideoPlayer, HearsOnlyPairedChecksAndVerifiedAddresses) {
    ReceivingCall call;
    call.output.SetSink(&call.sink);
    XVideoPlayer player(call.links());
    VideoPeerSocket stranger("127.0.0.6");
    VideoPeerSocket peer;
    const Bytes receiverReport = {0x81, 0xC9, 0x00, 0x07, 1, 2, 3, 4, 0xA0, 0xA9, 0x6A, 0x27, 0, 0, 0, 0,
                                  0,    0,    0,    0,    0, 0, 0, 0, 0,    0,    0,    0,    0, 0, 0, 0};

    // The stranger: wrong own name, a name the peer never signalled, an answer to no check of ours, then
    // pictures and a receiver report.
    EXPECT_TRUE(pair(call, stranger, "STRANGER00000000", 300ms).empty());
    {
        STUNMessage ping = check("VIDEWRONGNAME000", kPeerName);
        stranger.sendTo(call.destination(), wire(ping));
        EXPECT_TRUE(stranger.read(300ms).empty());
        STUNMessage pong(STUNMessage::kBindingResponse);
        ZString username(kPeerName);
        username.Append(call.mine.c_username);
        pong.AddUsername(username.c_str());
        stranger.sendTo(call.destination(), wire(pong));
    }
    PictureSource source(176, 144);
    for (int i = 0; i < 4; ++i) {
        for (const Bytes& packet : source.nextPicture()) {
            stranger.sendTo(call.destination(), packet);
        }
    }
    stranger.sendTo(call.destination(), receiverReport);
    {
        // The peer's paired check is the marker that everything before it was handled.
        const Bytes answer = pair(call, peer);
        ASSERT_FALSE(answer.empty());
        const STUNMessage ping = check(call.mine.c_username, kPeerName);
        const STUNMessage pong(
            ZString(reinterpret_cast<const char*>(answer.data()), static_cast<int>(answer.size())));
        EXPECT_EQ(pong.GetType(), STUNMessage::kBindingResponse);
        ZString username(64);
        ASSERT_EQ(pong.GetUsername(&username), 1);
        EXPECT_EQ(std::string(username.c_str()), std::string(call.mine.c_username.c_str()) + kPeerName);
    }
    EXPECT_EQ(player.Pictures(), 0);
    {
        std::lock_guard<ZMutex> lock(call.mutex);
        EXPECT_EQ(call.link.his_video_port.length, 0);
        // The peer's check taught one candidate, at its address.
        ASSERT_EQ(call.candidates.CountVideoCandidates(), 2);
        const VandrelCandidate* learnt = call.candidates.HisVideoCandidate(1);
        EXPECT_EQ(std::string(learnt->c_port.c_str()), peer.portText());
        EXPECT_EQ(std::string(learnt->c_type.c_str()), "local");
        EXPECT_EQ(std::string(learnt->c_password.c_str()), XVideoPlayer::kLearntPassword);
        EXPECT_NE(call.candidates.HisVideoCandidate(0)->availability, VandrelCandidate::kAvailable);
    }
    EXPECT_FALSE(pair(call, peer).empty());

    // From the peer, pictures are decoded and its receiver report names where picture-loss requests go.
    for (int i = 0; i < 3; ++i) {
        for (const Bytes& packet : source.nextPicture()) {
            peer.sendTo(call.destination(), packet);
        }
    }
    peer.sendTo(call.destination(), receiverReport);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<ZMutex> lock(call.mutex);
        return call.link.his_video_port.length > 0;
    }));
    EXPECT_GE(player.Pictures(), 1);
    {
        std::lock_guard<ZMutex> lock(call.mutex);
        EXPECT_EQ(std::string(call.link.his_video_address.c_str()), "127.0.0.1");
        EXPECT_EQ(std::string(call.link.his_video_port.c_str()), peer.portText());
        EXPECT_EQ(call.candidates.CountVideoCandidates(), 2);
    }

    // An answer to a check the send side recorded makes that candidate available and elected.
    VandrelCandidate* asked = nullptr;
    STUNMessage ourCheck(STUNMessage::kBindingRequest);
    {
        std::lock_guard<ZMutex> lock(call.mutex);
        asked = call.candidates.HisVideoCandidate(1);
        ZString username(asked->c_username);
        username.Append(call.mine.c_username);
        ourCheck.AddUsername(username.c_str());
        call.link.RecordCheck(ourCheck, peer.address(), asked);
    }
    STUNMessage pong(STUNMessage::kBindingResponse);
    pong.CopyTransactionId(ourCheck);
    {
        ZString username(kPeerName);
        username.Append(call.mine.c_username);
        pong.AddUsername(username.c_str());
    }
    // From elsewhere first: it does not count.
    stranger.sendTo(call.destination(), wire(pong));
    peer.sendTo(call.destination(), wire(pong));
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard<ZMutex> lock(call.mutex);
        return call.link.current_video_candidate == asked;
    }));
    std::lock_guard<ZMutex> lock(call.mutex);
    EXPECT_EQ(asked->availability, VandrelCandidate::kAvailable);
}

TEST(XVideoPlayer, AnH264CallReportsNoDecoderAndEnds) {
    ReceivingCall call;
    XVideoPlayer player(call.links(1));
    ASSERT_TRUE(waitFor([&] { return player.State() == 0; }));
    EXPECT_EQ(call.callback.errors(), (std::vector<std::pair<int, int>>{{9, -2}}));
    EXPECT_TRUE(waitFor([&] { return call.countLog("XVideoPlayer::Main() Unknown decoder type!") == 1; }));
}

// Without a sink the pictures are decoded and counted only; a size change is seen once; a sink set later
// gets pictures of the new size.
TEST(XVideoPlayer, CountsWithoutASinkAndSeesASizeChangeOnce) {
    ReceivingCall call;
    XVideoPlayer player(call.links());
    VideoPeerSocket peer;
    ASSERT_FALSE(pair(call, peer).empty());
    PictureSource small(176, 144);
    PictureSource large(352, 288);
    auto send = [&](PictureSource& source, int pictures) {
        for (int i = 0; i < pictures; ++i) {
            for (const Bytes& packet : source.nextPicture()) {
                peer.sendTo(call.destination(), packet);
            }
            std::this_thread::sleep_for(3ms);
        }
    };
    send(small, 3);
    send(large, 3);
    ASSERT_TRUE(waitFor([&] { return player.Pictures() >= 5; }));
    EXPECT_EQ(player.Delivered(), 0);
    EXPECT_EQ(call.output.PictureSize(), QSize(352, 288));
    EXPECT_TRUE(waitFor([&] { return call.countLog("New frame size: 352x288") >= 1; }));
    EXPECT_EQ(call.countLog("New frame size: 176x144"), 1);

    call.output.SetSink(&call.sink);
    send(large, 3);
    ASSERT_TRUE(waitFor([&] { return call.sink.count() >= 3; }));
    EXPECT_EQ(call.sink.latest().size(), QSize(352, 288));
    EXPECT_EQ(call.countLog("New frame size: 352x288"), 1);
    call.output.ClearSink();
}

// One packet whose last header announces a larger size than the picture the decoder put out: that picture
// is converted at its own size (nothing is read past its planes), and the stream goes on at the next size.
TEST(XVideoPlayer, ConvertsEachPictureAtItsOwnSizeWhateverTheLastHeaderAnnounced) {
    ReceivingCall call;
    call.output.SetSink(&call.sink);
    XVideoPlayer player(call.links());
    VideoPeerSocket peer;
    ASSERT_FALSE(pair(call, peer).empty());

    Bytes packet = {0x80, 0x80 | 98, 0x00, 0x01, 0, 0, 0, 0, 0xA0, 0xA9, 0x6A, 0x27};
    const Bytes payload = sizechange::payload();
    packet.insert(packet.end(), payload.begin(), payload.end());
    peer.sendTo(call.destination(), packet);
    ASSERT_TRUE(waitFor([&] { return call.sink.count() >= 1; }));
    EXPECT_EQ(call.sink.latest().size(), QSize(sizechange::kPictureWidth, sizechange::kPictureHeight));
    EXPECT_EQ(call.output.PictureSize(), QSize(sizechange::kPictureWidth, sizechange::kPictureHeight));

    PictureSource source(176, 144);
    for (int i = 0; i < 4; ++i) {
        for (const Bytes& next : source.nextPicture()) {
            peer.sendTo(call.destination(), next);
        }
    }
    ASSERT_TRUE(waitFor([&] { return call.sink.latest().size() == QSize(176, 144); }));
    EXPECT_TRUE(call.callback.errors().empty());
}

}  // namespace

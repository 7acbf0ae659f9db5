#include "VideoReceiveFixture.h"

#include "call/ManagerPair.h"
#include "call/VandrelMedia.h"
#include "call/VandrelMediaFactory.h"
#include "media/VideoCallStreams.h"
#include "platform/devices/PatternVideoCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace videoreceive;

// Media that carries the video of a call (its audio is not this test's business): the pattern camera, and
// the pictures received into the engine's output.
class VideoMedia : public VandrelMedia {
public:
    VideoMedia(VandrelSession& session, VideoCallStreams::Devices devices)
        : session_(session), devices_(devices) {}
    void SetSharedKey(const uint8_t*) override {}
    bool StartAudio(const VandrelPayload&) override { return true; }
    bool StartVideo(const VandrelVideoPayload& payload) override {
        streams_ = std::make_unique<VideoCallStreams>(session_, payload, devices_);
        return true;
    }
    void MuteMicrophone(bool) override {}
    void MuteSpeaker(bool) override {}
    void GetLevels(int* input, int* output) override { *input = *output = 0; }
    bool PlayDeviceFailed() override { return false; }
    bool RecordDeviceFailed() override { return false; }

private:
    VandrelSession& session_;
    VideoCallStreams::Devices devices_;
    std::unique_ptr<VideoCallStreams> streams_;
};

struct VideoEnd : VandrelMediaFactory {
    PatternVideoCaptureFactory cameras;
    VideoOutput output;
    RecordingSink sink;

    VideoEnd() { output.SetSink(&sink); }
    ~VideoEnd() override { output.ClearSink(); }
    std::unique_ptr<VandrelMedia> CreateMedia(VandrelSession& session) override {
        return std::make_unique<VideoMedia>(session, VideoCallStreams::Devices{&cameras, nullptr, &output});
    }
};

class VideoCallPair : public ManagerPair {
protected:
    VideoCallPair() {
        contextA.SetMediaFactory(&videoA);
        contextB.SetMediaFactory(&videoB);
    }
    ~VideoCallPair() override {
        // The sessions stop their media before the ends that lend it go.
        a.reset();
        b.reset();
    }

    VideoEnd videoA;
    VideoEnd videoB;
};

// Two engines on 127.0.0.2 and .3 in a video call with the pattern camera: the checks on the video sockets
// elect each other's candidates, and each end shows the other's pictures as they were taken.
TEST_F(VideoCallPair, EachEndShowsTheOthersPictures) {
    const ZString peer(kBob);
    const ZString audio("PCMU");
    const ZString video("H263");
    ASSERT_NE(a->VCall_S60(&peer, &audio, &video), nullptr);
    const std::string incoming = endB.waitLine("incoming-video ");
    ASSERT_FALSE(incoming.empty());
    const std::string id = incoming.substr(15, incoming.find(' ', 15) - 15);
    ASSERT_EQ(b->VAccept(id.c_str(), "PCMU", "H263"), 1);

    for (VideoEnd* end : {&videoA, &videoB}) {
        ASSERT_TRUE(waitFor([&] { return end->sink.count() >= 10; }, 30s)) << end->sink.count();
        const QImage last = end->sink.latest();
        EXPECT_EQ(last.size(), QSize(176, 144));
        EXPECT_GE(lumaPsnr(last), 30.0);
        EXPECT_EQ(end->output.PictureSize(), QSize(176, 144));
    }
}

}  // namespace

#include "VideoReceiveFixture.h"

#include "call/ManagerPair.h"
#include "media/SessionMediaFactory.h"
#include "platform/devices/NullAudioDeviceFactory.h"
#include "platform/devices/PatternVideoCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace videoreceive;

// One engine's media: the session media with the pattern camera, the pictures received into the engine's
// output, and silent audio devices.
struct VideoEnd {
    PatternVideoCaptureFactory cameras;
    VideoOutput output;
    RecordingSink sink;
    NullAudioDeviceFactory sound;
    SessionMediaFactory media;

    VideoEnd() {
        output.SetSink(&sink);
        media.SetVideoDevices({&cameras, nullptr, &output});
    }
    ~VideoEnd() { output.ClearSink(); }
};

class VideoCallPair : public ManagerPair {
protected:
    VideoCallPair() {
        contextA.SetMediaFactory(&videoA.media);
        contextB.SetMediaFactory(&videoB.media);
        contextA.SetDeviceFactory(&videoA.sound);
        contextB.SetDeviceFactory(&videoB.sound);
    }
    ~VideoCallPair() override {
        // The sessions stop their media before the ends that lend it go.
        drop(a);
        drop(b);
    }

    VideoEnd videoA;
    VideoEnd videoB;
};

// Two engines on 127.0.0.2 and .3 in a video call with the pattern camera: the checks on the video sockets
// elect each other's candidates, each end shows the other's pictures as they were taken, and the call's audio
// becomes established at both ends.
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
    // The audio checks run a second at a time by the engines' clock.
    auto established = [&] {
        return endA.hasLine("out-established " + id) && endB.hasLine("in-established " + id);
    };
    for (int second = 0; second < 10 && !established(); ++second) {
        clock.advanceMs(1100);
        eventually(established, std::chrono::milliseconds(700));
    }
    EXPECT_TRUE(established());
    EXPECT_FALSE(endA.hasLine("released"));
}

}  // namespace

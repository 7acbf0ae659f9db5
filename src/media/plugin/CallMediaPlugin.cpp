// The call's media engine plug-in: what the program's call engine made itself before it loaded the media
// on the first call (see CallMediaPlugin.h).
#include "media/plugin/CallMediaPlugin.h"

#include "media/PostingVideoFrameSink.h"
#include "media/SessionMediaFactory.h"
#include "media/VideoOutput.h"
#include "platform/devices/PatternVideoCapture.h"
#include "platform/devices/V4l2VideoCapture.h"

#include <memory>
#include <type_traits>

namespace {

std::unique_ptr<VideoCaptureFactory> makeCameras(const CallMediaSetup& setup) {
    if (setup.patternCamera) {
        return std::make_unique<PatternVideoCaptureFactory>();
    }
    return setup.cameraFolder.empty() ? std::make_unique<V4l2VideoCaptureFactory>()
                                      : std::make_unique<V4l2VideoCaptureFactory>(setup.cameraFolder);
}

class PluginMediaEngine final : public CallMediaEngine {
public:
    explicit PluginMediaEngine(const CallMediaSetup& setup)
        : cameras_(makeCameras(setup)),
          pictures_(setup.receiver, setup.showLocal, setup.showPeer, setup.cameraFailed) {
        peerPictures_.SetSink(&pictures_);
        media_.SetVideoDevices({cameras_.get(), &pictures_, &peerPictures_});
    }
    ~PluginMediaEngine() override {
        // A picture being handed over finishes first; later ones find no sink.
        peerPictures_.ClearSink();
    }

    VandrelMediaFactory& Factory() override { return media_; }

private:
    std::unique_ptr<VideoCaptureFactory> cameras_;
    PostingVideoFrameSink pictures_;
    VideoOutput peerPictures_;
    SessionMediaFactory media_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) CallMediaEngine* quorvalen_make_call_media_2(
    const CallMediaSetup& setup) {
    return new PluginMediaEngine(setup);
}

// The entry point must have the type the program looks it up as.
static_assert(std::is_same_v<decltype(quorvalen_make_call_media_2), MakeCallMediaEngine>);

#include "ui/views/ProgramCallEngine.h"

#include "ui/views/ChatView.h"

#include "app/EngineCallManager.h"
#include "app/ServiceEndpoints.h"
#include "media/PostingVideoFrameSink.h"
#include "platform/devices/FileAudioDeviceFactory.h"
#include "platform/devices/PatternVideoCapture.h"
#include "platform/devices/PulseAudioDeviceFactory.h"
#include "platform/devices/V4l2VideoCapture.h"

#include <cstdlib>
#include <string>

namespace quorvalen {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

ProgramCallEngine::ProgramCallEngine(const ServiceEndpoints& endpoints, std::function<ChatView*()> videoView)
    : videoView_(std::move(videoView)) {
    const std::string capture = environment("QUORVALEN_CALL_CAPTURE");
    const std::string playback = environment("QUORVALEN_CALL_PLAYBACK");
    if (!capture.empty() || !playback.empty()) {
        auto files = std::make_unique<FileAudioDeviceFactory>();
        files->SetCaptureFile(capture);
        files->SetPlaybackFile(playback);
        audio_ = std::move(files);
    } else {
        audio_ = std::make_unique<PulseAudioDeviceFactory>();
    }
    if (environment("QUORVALEN_CALL_CAMERA") == "pattern") {
        cameras_ = std::make_unique<PatternVideoCaptureFactory>();
    } else {
        cameras_ = std::make_unique<V4l2VideoCaptureFactory>();
    }
    pictures_ = std::make_unique<PostingVideoFrameSink>(
        &receiver_,
        [this](const QImage& picture) {
            if (ChatView* view = videoView_()) {
                view->showLocalPicture(picture);
            }
        },
        [this](const QImage& picture) {
            if (ChatView* view = videoView_()) {
                view->showPeerPicture(picture);
            }
        });
    peerPictures_.SetSink(pictures_.get());
    media_.SetVideoDevices({cameras_.get(), pictures_.get(), &peerPictures_});
    context_.SetDeviceFactory(audio_.get());
    context_.SetMediaFactory(&media_);
    const std::string bind = environment("QUORVALEN_CALL_BIND");
    if (!bind.empty()) {
        context_.SetBindAddress(bind);
        context_.SetAddressSource([bind] { return std::vector<std::string>{bind}; });
    }
    applyCallKeys(endpoints, context_);
}

ProgramCallEngine::~ProgramCallEngine() {
    // A picture being handed over finishes first; later ones find no sink.
    peerPictures_.ClearSink();
}

std::unique_ptr<CallManagerPort> ProgramCallEngine::makeManager(CallEvents& events) {
    return std::make_unique<EngineCallManager>(context_, events);
}

}  // namespace quorvalen

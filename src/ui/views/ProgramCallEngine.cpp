/*
 * Assembles what calls run on, once, in the constructor: environment variables choose the devices
 * and limits, and the results are set on `context_`, over which `makeManager` builds its managers.
 * Pictures flow from the media setup's callbacks to whatever view `videoView_` returns at that
 * moment. Failures flow the other way, kept by `audioWatch_` and `cameraFailure_` until
 * `deviceFailure` reads them.
 */
#include "ui/views/ProgramCallEngine.h"

#include "app/EngineCallManager.h"
#include "app/ServiceEndpoints.h"
#include "call/VandrelReleaseReason.h"
#include "platform/devices/AudioFailureWatch.h"
#include "platform/devices/FileAudioDeviceFactory.h"
#include "platform/devices/PulseAudioDeviceFactory.h"
#include "ui/views/ChatView.h"

#include <cstdlib>
#include <string>

namespace quorvalen {

namespace {

// An unset variable and one set to nothing both give "", so the callers need only test for empty.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

ProgramCallEngine::ProgramCallEngine(const ServiceEndpoints& endpoints, std::function<ChatView*()> videoView)
    : videoView_(std::move(videoView)) {
    const std::string capture = environment("QUORVALEN_CALL_CAPTURE");
    const std::string playback = environment("QUORVALEN_CALL_PLAYBACK");
    // One variable is enough to replace the sound server in both directions; the other file name
    // is then passed on empty.
    if (!capture.empty() || !playback.empty()) {
        auto files = std::make_unique<FileAudioDeviceFactory>();
        files->SetCaptureFile(capture);
        files->SetPlaybackFile(playback);
        audio_ = std::move(files);
    } else {
        audio_ = std::make_unique<PulseAudioDeviceFactory>();
    }
    // Wraps `audio_` by reference and is what the context gets below, so `audio_` must outlive it;
    // the declaration order in the class sees to that.
    audioWatch_ = std::make_unique<AudioFailureWatch>(*audio_);
    CallMediaSetup setup;
    setup.receiver = &receiver_;
    setup.cameraFailed = [this](const std::string& failure) {
        std::lock_guard<std::mutex> lock(cameraMutex_);
        cameraFailure_ = failure;
    };
    setup.showLocal = [this](const QImage& picture) {
        // Asked anew for every picture, because the chat window can close or change during a call.
        if (ChatView* view = videoView_()) {
            view->showLocalPicture(picture);
        }
    };
    setup.showPeer = [this](const QImage& picture) {
        if (ChatView* view = videoView_()) {
            view->showPeerPicture(picture);
        }
    };
    const std::string camera = environment("QUORVALEN_CALL_CAMERA");
    setup.patternCamera = camera == "pattern";
    if (!camera.empty() && camera.front() == '/') {
        setup.cameraFolder = camera;
    }
    media_ = std::make_unique<CallMediaLoader>(CallMediaLoader::pluginPath(), std::move(setup));
    // The context gets bare pointers. It is declared last in the class, so it is destroyed before
    // the watch and the loader they point to.
    context_.SetDeviceFactory(audioWatch_.get());
    context_.SetMediaFactory(media_.get());
    const std::string bind = environment("QUORVALEN_CALL_BIND");
    if (!bind.empty()) {
        context_.SetBindAddress(bind);
        context_.SetAddressSource([bind] { return std::vector<std::string>{bind}; });
    }
    // Whole seconds; anything else leaves the minute a call rings.
    const std::string ring = environment("QUORVALEN_CALL_RING_SECONDS");
    char* end = nullptr;
    const long seconds = std::strtol(ring.c_str(), &end, 10);
    // The whole text must be a number from 1 to 3600: "30" gives 30000000 below, while "30s" stops
    // at the "s" and is ignored. A number too big for `long` comes back as the largest one and
    // fails the range test.
    if (!ring.empty() && *end == '\0' && seconds > 0 && seconds <= 3600) {
        context_.SetRingLimit(static_cast<uint64_t>(seconds) * 1000000);
    }
    applyCallKeys(endpoints, context_);
}

// The media engine, when loaded, goes before the receiver its pictures are posted to.
ProgramCallEngine::~ProgramCallEngine() = default;

std::unique_ptr<CallManagerPort> ProgramCallEngine::makeManager(CallEvents& events) {
    return std::make_unique<EngineCallManager>(context_, events);
}

String ProgramCallEngine::deviceFailure(int reason) const {
    switch (reason) {
        case EndedByPlayAudioError:
            return String::fromUtf8(audioWatch_->LastFailure(AudioDirection::Playback));
        case EndedByRecordAudioError:
            return String::fromUtf8(audioWatch_->LastFailure(AudioDirection::Capture));
        case EndedByCameraAccessError: {
            // The text is converted while the lock is held, as the camera callback may replace it
            // from another thread.
            std::lock_guard<std::mutex> lock(cameraMutex_);
            return String::fromUtf8(cameraFailure_);
        }
        default:
            return String();
    }
}

}  // namespace quorvalen

#pragma once

#include "app/CallManagerPort.h"
#include "app/CallStates.h"
#include "call/VandrelContext.h"
#include "ui/views/CallMediaLoader.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class AudioDeviceFactory;
class AudioFailureWatch;

namespace quorvalen {

class ChatView;
struct ServiceEndpoints;

/// The program's call engine and what it runs on: the sound devices (the sound server's, or for tests the
/// files named by QUORVALEN_CALL_CAPTURE and QUORVALEN_CALL_PLAYBACK), the camera (the first V4L2 one, or the
/// synthetic pattern with QUORVALEN_CALL_CAMERA=pattern, or for tests the first V4L2 one in the folder
/// QUORVALEN_CALL_CAMERA names when it starts with "/"), the media sockets' address (QUORVALEN_CALL_BIND,
/// which is then also the only address announced), how long a call rings (QUORVALEN_CALL_RING_SECONDS, a
/// minute unless set, for tests), the service's media and relay keys, and the pictures of
/// the one video call, posted to that call's chat window. The media engine and the cameras are a plug-in
/// loaded with the first call's session (`CallMediaLoader`). The latest failure of each sound device and of
/// the camera is kept, to tell the user which device ended a call.
///
/// Ownership: made by `ProgramMainForm` before the controller and destroyed after it (so after the call
/// manager it makes, whose sessions use the devices). Thread: UI thread; the pictures arrive posted, the
/// devices' failures are noted on the engine's threads under locks.
class ProgramCallEngine {
public:
    /// videoView: the chat window of the video call now, or null (its pictures are then dropped).
    ProgramCallEngine(const ServiceEndpoints& endpoints, std::function<ChatView*()> videoView);
    ~ProgramCallEngine();
    ProgramCallEngine(const ProgramCallEngine&) = delete;
    ProgramCallEngine& operator=(const ProgramCallEngine&) = delete;

    /// The manager over this engine reporting to the events.
    std::unique_ptr<CallManagerPort> makeManager(CallEvents& events);

    /// The device behind a call's end and what went wrong with it, for the reason or video error given:
    /// the sound output (`EndedByPlayAudioError`), the microphone (`EndedByRecordAudioError`) or the camera
    /// (`EndedByCameraAccessError`, the video error of the same number); empty for other reasons or when
    /// nothing was noted.
    String deviceFailure(int reason) const;

private:
    QObject receiver_;
    std::function<ChatView*()> videoView_;
    std::unique_ptr<AudioDeviceFactory> audio_;
    std::unique_ptr<AudioFailureWatch> audioWatch_;
    mutable std::mutex cameraMutex_;
    std::string cameraFailure_;
    std::unique_ptr<CallMediaLoader> media_;
    VandrelContext context_{nullptr};
};

/// The calls as the controller keeps them, for views made before the controller exists (the main window's
/// contact list is made while the controller is being built): none until the source gives them.
class ForwardedCallStates final : public CallStates {
public:
    explicit ForwardedCallStates(std::function<const CallStates*()> source) : source_(std::move(source)) {}
    std::optional<CallState> callOf(const RosterElement* contact) const override {
        const CallStates* calls = source_();
        return calls != nullptr ? calls->callOf(contact) : std::nullopt;
    }
    bool levels(const String& sessionId, int& input, int& output) const override {
        const CallStates* calls = source_();
        return calls != nullptr && calls->levels(sessionId, input, output);
    }

private:
    std::function<const CallStates*()> source_;
};

}  // namespace quorvalen

#pragma once

#include "ComfortNoise.h"
#include "VideoCallStreams.h"

#include "call/VandrelMediaFactory.h"

class AudioTrace;

/// Makes a `SessionMedia` for every session of one engine; the engine's players share its comfort noise.
/// Threads: `CreateMedia` from any thread that makes a session; the setters before the engine's first call.
class SessionMediaFactory : public VandrelMediaFactory {
public:
    std::unique_ptr<VandrelMedia> CreateMedia(VandrelSession& session) override;

    /// Off: the media made from now on build their send thread but never run it, so a test drives the
    /// checks by hand (`XRecorder::PingCandidates`) and no audio goes out. On by default.
    void SetSendLoop(bool on) { sendLoop_ = on; }
    /// What the video calls made from now on use (cameras, preview, the view's output); all null by default
    /// (a video call then sends and shows no pictures). The devices outlive the sessions.
    void SetVideoDevices(const VideoCallStreams::Devices& devices) { video_ = devices; }
    /// Where the audio of the calls made from now on reports each packet and playback turn (measurements
    /// only; null by default). It outlives the sessions.
    void SetAudioTrace(AudioTrace* trace) { trace_ = trace; }

private:
    ComfortNoise noise_;
    bool sendLoop_ = true;
    VideoCallStreams::Devices video_;
    AudioTrace* trace_ = nullptr;
};

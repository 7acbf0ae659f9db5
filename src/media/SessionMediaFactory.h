#pragma once

#include "ComfortNoise.h"
#include "VideoCallStreams.h"

#include "call/VandrelMediaFactory.h"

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

private:
    ComfortNoise noise_;
    bool sendLoop_ = true;
    VideoCallStreams::Devices video_;
};

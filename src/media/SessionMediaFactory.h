#pragma once

#include "ComfortNoise.h"

#include "call/VandrelMediaFactory.h"

/// Makes a `SessionMedia` for every session of one engine; the engine's players share its comfort noise.
/// Threads: `CreateMedia` from any thread that makes a session.
class SessionMediaFactory : public VandrelMediaFactory {
public:
    std::unique_ptr<VandrelMedia> CreateMedia(VandrelSession& session) override;

    /// Off: the media made from now on build their send thread but never run it, so a test drives the
    /// checks by hand (`XRecorder::PingCandidates`) and no audio goes out. On by default.
    void SetSendLoop(bool on) { sendLoop_ = on; }

private:
    ComfortNoise noise_;
    bool sendLoop_ = true;
};

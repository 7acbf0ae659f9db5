#pragma once

#include "MRecorder.h"
#include "WaveDeviceContext.h"

#include <atomic>
#include <memory>

class VandrelPayload;
class VandrelSession;

/// The sending side of an audio call: owns the capture thread (`MRecorder`) and sends the connectivity
/// checks to the peer's audio candidates (`PingCandidates`), at most once a second.
///
/// A check carries the peer candidate's user name followed by the own one, goes only to a candidate that
/// passes `VandrelCandidate::GetDestination`, and is remembered in the session's audio link, so that only
/// its answer, from where it went, can make the candidate available.
///
/// Ownership: the session's media owns the recorder; the session outlives it. Threads: `PingCandidates`
/// from one thread at a time (the send loop), taking the session mutex; the mute and the payload type from
/// any thread.
class XRecorder {
public:
    static constexpr uint64_t kCheckInterval = 1000000;

    /// The recorder for the session and its chosen payload (owned by the session); starts the capture
    /// thread on the given devices.
    XRecorder(VandrelSession& session, const VandrelPayload& payload, const WaveDeviceContext& devices);
    ~XRecorder();
    XRecorder(const XRecorder&) = delete;
    XRecorder& operator=(const XRecorder&) = delete;

    /// Sends a check to every udp peer audio candidate not marked as answered with an error, when more
    /// than a second passed since the last set (by the engine's clock). Scrambled while the session's
    /// scrambling mode is 2. Candidates that are not udp are marked not answered.
    void PingCandidates();

    void SetMute(bool mute) { mute_.store(mute); }
    bool Muted() const { return mute_.load(); }
    /// The payload id the call sends with (the availability line's my_payload_type).
    int PayloadType() const { return payloadType_; }
    MRecorder& Recorder() { return *recorder_; }

private:
    VandrelSession& session_;
    const int payloadType_;
    std::atomic<bool> mute_{false};
    std::unique_ptr<MRecorder> recorder_;
};

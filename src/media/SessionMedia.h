#pragma once

#include "AesContextPair.h"
#include "EchoCanceller.h"
#include "VideoCallStreams.h"

#include "call/VandrelMedia.h"

#include <atomic>
#include <memory>
#include <mutex>

class AudioTrace;
class ComfortNoise;
class VandrelSession;
class XPlayer;
class XRecorder;

/// The media of one call session: its echo canceller and media keys, its video threads once a video call
/// starts them, and once the audio starts its `XRecorder` (checks, capture, send) and `XPlayer` (receive,
/// periodic check, playback) on the engine's audio devices.
///
/// The player empties the recorder's capture queue when the call becomes established, so the recorder is
/// made before the player and outlives it.
///
/// Ownership: the session owns its media; the comfort noise belongs to the engine's factory and outlives
/// it. Threads: see `VandrelMedia`; the device-error and level readers take the media's own lock only to
/// read which threads exist.
class SessionMedia : public VandrelMedia {
public:
    /// Without the send loop the recorder is built but never run (see `SessionMediaFactory::SetSendLoop`).
    SessionMedia(VandrelSession& session, ComfortNoise& noise, bool sendLoop = true,
                 const VideoCallStreams::Devices& video = {});
    ~SessionMedia() override;

    void SetSharedKey(const uint8_t* key) override;
    bool StartAudio(const VandrelPayload& payload) override;
    /// Starts the call's video threads on the media's video devices (once).
    bool StartVideo(const VandrelVideoPayload& payload) override;
    void MuteMicrophone(bool mute) override;
    void MuteSpeaker(bool mute) override;
    /// The capture (input) and playback (output) levels scaled to 0..100 of full scale.
    void GetLevels(int* input, int* output) override;
    bool PlayDeviceFailed() override;
    bool RecordDeviceFailed() override;

    /// The audio threads; null before `StartAudio`.
    XPlayer* Player();
    XRecorder* Recorder();
    /// The video threads; null before `StartVideo`.
    VideoCallStreams* Video();
    EchoCanceller& Canceller() { return aec_; }
    /// What the audio threads started from now on report to (measurements only; null: nothing). It outlives
    /// the media.
    void SetAudioTrace(AudioTrace* trace) { trace_ = trace; }

private:
    VandrelSession& session_;
    ComfortNoise& noise_;
    const bool sendLoop_;
    const VideoCallStreams::Devices videoDevices_;
    AudioTrace* trace_ = nullptr;
    EchoCanceller aec_;
    AesContextPair keys_;
    std::mutex mutex_;
    /// The microphone mute, also as set before the audio started: the recorder takes it from its first
    /// block.
    std::atomic<bool> microphoneMute_{false};
    std::unique_ptr<XRecorder> recorder_;
    std::unique_ptr<XPlayer> player_;
    std::unique_ptr<VideoCallStreams> video_;
};

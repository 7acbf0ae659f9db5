#pragma once

#include "EchoEngine.h"
#include "EchoPathDetector.h"

#include <memory>

namespace webrtc {
class AudioFrame;
class AudioProcessing;
}  // namespace webrtc

/// The WebRTC audio-processing echo canceller at 8 kHz mono with its metrics on. It works in 10 ms
/// chunks, so each 160-sample frame goes in as two 80-sample halves, each half's far end first. Every frame
/// goes through it, but its output is kept only while an `EchoPathDetector` finds the far end in the
/// capture; otherwise the frame stays as captured (double talk without an echo path passes untouched).
///
/// Threads: the capture thread alone, as `EchoEngine` says.
class WebRtcEchoEngine : public EchoEngine {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr int kHalfSamples = kFrameSamples / 2;
    static constexpr int kStreamDelayMs = 30;

    /// Null (and "Aec create error" on the debug output) when the library makes no instance. An instance
    /// whose initialisation failed ("Aec init error") is still returned and refuses every frame.
    static std::unique_ptr<WebRtcEchoEngine> Create();
    ~WebRtcEchoEngine() override;

    bool ProcessFrame(const int16_t* farEnd, int16_t* captured) override;

    /// True when the instance was initialised.
    bool IsInitialised() const { return initialised_; }

private:
    explicit WebRtcEchoEngine(webrtc::AudioProcessing* processing);
    bool processHalf(const int16_t* farEnd, int16_t* captured);

    std::unique_ptr<webrtc::AudioProcessing> processing_;
    // Kept from frame to frame: an AudioFrame holds 3840 samples, too many to clear for every half.
    std::unique_ptr<webrtc::AudioFrame> far_;
    std::unique_ptr<webrtc::AudioFrame> near_;
    bool initialised_ = false;
    EchoPathDetector echoPath_;
};

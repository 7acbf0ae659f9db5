/*
 * Removes the far end's echo from captured speech, one 160-sample frame at a time. ProcessFrame
 * saves the capture, sends both halves through the library, then lets the echo path detector
 * choose between the library's output and the saved samples. The processing object and the
 * detector carry state between calls, so frames must arrive in order.
 */
#include "WebRtcEchoEngine.h"

#include "base/DebugOutput.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <array>

namespace {

void fill(webrtc::AudioFrame* frame, const int16_t* samples) {
    frame->UpdateFrame(0, 0, samples, WebRtcEchoEngine::kHalfSamples, WebRtcEchoEngine::kSampleRate,
                       webrtc::AudioFrame::kNormalSpeech, webrtc::AudioFrame::kVadUnknown, 1);
}

bool initialise(webrtc::AudioProcessing* processing) {
    const webrtc::StreamConfig mono(WebRtcEchoEngine::kSampleRate, 1);
    // Input, output, reverse input and reverse output, all in the same format.
    const webrtc::ProcessingConfig config = {{mono, mono, mono, mono}};
    return processing->Initialize(config) == webrtc::AudioProcessing::kNoError &&
           processing->echo_cancellation()->Enable(true) == webrtc::AudioProcessing::kNoError &&
           processing->echo_cancellation()->enable_metrics(true) == webrtc::AudioProcessing::kNoError;
}

}  // namespace

std::unique_ptr<WebRtcEchoEngine> WebRtcEchoEngine::Create() {
    webrtc::AudioProcessing* processing = webrtc::AudioProcessing::Create();
    if (processing == nullptr) {
        OutputDebugText("Aec create error\n");
        return nullptr;
    }
    return std::unique_ptr<WebRtcEchoEngine>(new WebRtcEchoEngine(processing));
}

WebRtcEchoEngine::WebRtcEchoEngine(webrtc::AudioProcessing* processing)
    : processing_(processing),
      far_(std::make_unique<webrtc::AudioFrame>()),
      near_(std::make_unique<webrtc::AudioFrame>()) {
    initialised_ = initialise(processing_.get());
    if (!initialised_) {
        OutputDebugText("Aec init error\n");
    }
}

WebRtcEchoEngine::~WebRtcEchoEngine() = default;

bool WebRtcEchoEngine::ProcessFrame(const int16_t* farEnd, int16_t* captured) {
    if (!initialised_) {
        return false;
    }
    std::array<int16_t, kFrameSamples> original;
    std::copy_n(captured, kFrameSamples, original.begin());
    bool processed = processHalf(farEnd, captured);
    // The call stands before `&& processed` so that the second half runs even when the first
    // failed; otherwise the canceller would miss 10 ms of both signals.
    processed = processHalf(farEnd + kHalfSamples, captured + kHalfSamples) && processed;
    // The canceller keeps learning from every frame, but its output replaces the capture only while the
    // microphone hears the far end: its suppressor takes the far end's onsets for echo and would eat the
    // near end's voice while both talk over no echo path at all.
    if (!echoPath_.Frame(farEnd, original.data())) {
        std::copy(original.begin(), original.end(), captured);
    }
    return processed;
}

// On failure the captured half stays as it came, because the copy back is the last step.
bool WebRtcEchoEngine::processHalf(const int16_t* farEnd, int16_t* captured) {
    fill(far_.get(), farEnd);
    if (processing_->ProcessReverseStream(far_.get()) != webrtc::AudioProcessing::kNoError) {
        return false;
    }
    // Set again for each half: the library expects the delay before every ProcessStream call while
    // echo cancellation is on.
    processing_->set_stream_delay_ms(kStreamDelayMs);
    fill(near_.get(), captured);
    if (processing_->ProcessStream(near_.get()) != webrtc::AudioProcessing::kNoError) {
        return false;
    }
    std::copy(near_->data_, near_->data_ + kHalfSamples, captured);
    return true;
}

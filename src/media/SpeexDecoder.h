#pragma once

#include <cstdint>
#include <memory>

/// A Speex narrowband decoder with the perceptual enhancer on (`CreateSpeexDecoder`): its bit buffer of
/// 2000 bytes and its decoder state, made together and freed together.
///
/// Thread: one thread at a time (the call's receive thread). Not copyable.
class SpeexDecoder {
public:
    static constexpr int kFrameSamples = 160;
    static constexpr int kBitBufferBytes = 2000;

    SpeexDecoder();
    ~SpeexDecoder();
    SpeexDecoder(const SpeexDecoder&) = delete;
    SpeexDecoder& operator=(const SpeexDecoder&) = delete;

    /// True when the decoder state could be made.
    bool IsReady() const { return state_ != nullptr; }
    /// Decodes one frame of bytes into 160 samples. False (samples zeroed) when the decoder is not ready,
    /// the frame is empty or longer than the bit buffer, or the bits are not a valid frame.
    bool Decode(const uint8_t* frame, int bytes, int16_t* samples);

private:
    struct Bits;
    std::unique_ptr<Bits> bits_;
    void* state_ = nullptr;
};

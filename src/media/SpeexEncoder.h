#pragma once

#include <cstdint>
#include <memory>

/// A Speex narrowband encoder (`CreateSpeexEncoder`): its bit buffer of 2000 bytes and its encoder state
/// at a fixed quality, made together and freed together. At quality 4 a 20 ms frame of 160 samples becomes
/// 20 bytes (8000 bit/s).
///
/// Thread: one thread at a time (the call's send thread). Not copyable.
class SpeexEncoder {
public:
    static constexpr int kFrameSamples = 160;
    static constexpr int kBitBufferBytes = 2000;
    static constexpr int kCallQuality = 4;

    explicit SpeexEncoder(int quality = kCallQuality);
    ~SpeexEncoder();
    SpeexEncoder(const SpeexEncoder&) = delete;
    SpeexEncoder& operator=(const SpeexEncoder&) = delete;

    /// True when the encoder state could be made.
    bool IsReady() const { return state_ != nullptr; }
    /// The encoder's frame size in samples (160), which also bounds the bytes of one encoded frame.
    int FrameSize() const { return frameSize_; }
    int Quality() const { return quality_; }
    /// Encodes one frame of 160 samples into at most `capacity` bytes: the bytes written, 0 when the
    /// encoder is not ready or produced nothing.
    int Encode(const int16_t* samples, uint8_t* out, int capacity);

private:
    struct Bits;
    std::unique_ptr<Bits> bits_;
    void* state_ = nullptr;
    int frameSize_ = kFrameSamples;
    int quality_;
};

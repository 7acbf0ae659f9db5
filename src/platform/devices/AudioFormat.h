#pragma once

#include <chrono>

/// The PCM format of one audio stream: signed 16-bit little-endian samples, interleaved when there is more
/// than one channel, handed over in blocks of a fixed byte size.
struct AudioFormat {
    int sampleRate = 8000;
    int channels = 1;
    /// Bytes of one block: what one Write hands over and one Read fills.
    int blockBytes = 320;

    int BytesPerSecond() const { return sampleRate * channels * 2; }
    /// How long one block plays.
    std::chrono::microseconds BlockDuration() const {
        return std::chrono::microseconds(static_cast<long long>(blockBytes) * 1000000 / BytesPerSecond());
    }
    /// True when every field is usable (positive rate and channels, whole frames per block).
    bool IsValid() const {
        return sampleRate > 0 && channels > 0 && blockBytes > 0 && blockBytes % (2 * channels) == 0;
    }
};

/// A call's audio: 8 kHz, 16-bit, mono, 20 ms blocks of 320 bytes.
inline constexpr AudioFormat kCallAudioFormat{8000, 1, 320};

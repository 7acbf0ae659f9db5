#pragma once

#include "AudioFormat.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

/// 16-bit PCM sound files: `Load` reads a WAV file (RIFF, format 1) or, when the file does not start with a
/// RIFF/WAVE header, raw samples in the expected format; an object writes one WAV file, whose sizes are
/// filled in when it is closed.
///
/// Errors: 0 on success, minus the system error code when the file cannot be read or written, -EINVAL
/// for a WAV file that is not 16-bit PCM of the expected rate and channels or whose chunks are cut short.
/// An object is used by one thread at a time.
class WavFile {
public:
    WavFile() = default;
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    /// Reads the samples of the file (a WAV file's data chunk, or the whole of a raw file; a trailing odd
    /// byte is dropped).
    static int Load(const std::string& path, const AudioFormat& format, std::vector<int16_t>* samples);

    /// Reads a WAV file held in memory (16-bit PCM at any rate and channel count): its samples, and its rate
    /// and channels into format (the block size is left alone). -EINVAL for anything else.
    static int Parse(const std::vector<unsigned char>& bytes, AudioFormat* format,
                     std::vector<int16_t>* samples);
    /// Creates (or truncates) the file and writes a header for the format.
    int Create(const std::string& path, const AudioFormat& format);
    /// Appends samples behind the ones written.
    int Append(const int16_t* samples, int count);
    /// Writes the final sizes into the header and closes the file. Harmless when not open.
    int Close();

private:
    FILE* file_ = nullptr;
    uint32_t dataBytes_ = 0;
};

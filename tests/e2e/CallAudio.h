#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace e2e {

// Sound files of the end-to-end call tests: the tones the file microphones send and what the file
// loudspeakers recorded.

/// The tones' amplitude.
constexpr double kToneAmplitude = 8000;

/// Writes a WAV file of the call devices' format (8 kHz mono) holding a tone of the frequency. False when
/// it could not be written.
bool writeTone(const std::string& path, double frequency, int seconds);

/// The loudest amplitude of the frequency over 400 ms windows of the WAV file, recorded at 8 kHz (PCMU) or
/// 16 kHz (the wide-band codec), from the sample `from` on; 0 when the file cannot be read.
double loudest(const std::string& path, double frequency, std::size_t from = 0);

/// The file's size in bytes; 0 when it does not exist.
off_t fileSize(const std::string& path);

}  // namespace e2e

#pragma once

#include "AudioDevice.h"

#include <atomic>
#include <string>

struct pa_simple;

/// A stream on a PulseAudio server's default sink (playback) or default source (capture), through the
/// simple API. Playback asks for a buffer of three blocks (what the server holds before it starts and
/// keeps filled), so a blocked Write returns as one block has been played; capture asks for fragments of
/// one block.
///
/// The server is the one libpulse picks (PULSE_SERVER, the client configuration, the user's session), or
/// the given one. `Abort` cannot cut a call of the simple API short: a waiting Write or Read returns when
/// the server has taken or delivered its block (about one block's time while the server runs) or when
/// the connection fails.
class PulseAudioDevice : public AudioDevice {
public:
    /// server: a PulseAudio server string, or empty for the default one.
    PulseAudioDevice(AudioDirection direction, std::string server = {});
    ~PulseAudioDevice() override;

    AudioDirection Direction() const override { return direction_; }
    /// Minus the PulseAudio error code (PA_ERR_CONNECTIONREFUSED and the like) when the stream cannot be
    /// made.
    int Open(const AudioFormat& format) override;
    int Write(const void* block, int bytes) override;
    int Read(void* block, int bytes) override;
    void Close() override;
    void Abort() override { aborted_ = true; }
    /// "PulseAudio <version> at <server>, sink <name>" (source for capture), from the server's answer. After
    /// a failed Open the same when the server answers, else "PulseAudio at <server>, default sink" with the
    /// server named as given (or by PULSE_SERVER), or "the default server".
    std::string Description() const override { return description_; }
    /// PulseAudio's words for its error codes ("Connection refused").
    std::string ErrorText(int error) const override;

private:
    AudioDirection direction_;
    std::string server_;
    AudioFormat format_;
    pa_simple* stream_ = nullptr;
    std::atomic<bool> aborted_{false};
    std::string description_;
};

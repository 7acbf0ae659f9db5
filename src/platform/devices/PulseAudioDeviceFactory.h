#pragma once

#include "AudioDeviceFactory.h"

#include <string>

/// The program's devices: PulseAudio's default sink and source.
class PulseAudioDeviceFactory : public AudioDeviceFactory {
public:
    /// server: a PulseAudio server string, or empty for the one libpulse picks.
    explicit PulseAudioDeviceFactory(std::string server = {}) : server_(std::move(server)) {}

    std::unique_ptr<AudioDevice> CreateAudioDevice(AudioDirection direction) override;

private:
    std::string server_;
};

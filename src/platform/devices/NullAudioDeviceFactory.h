#pragma once

#include "AudioDeviceFactory.h"
#include "NullAudioDevice.h"

/// Null devices in both directions: silence in, nothing out.
class NullAudioDeviceFactory : public AudioDeviceFactory {
public:
    std::unique_ptr<AudioDevice> CreateAudioDevice(AudioDirection direction) override {
        return std::make_unique<NullAudioDevice>(direction);
    }
};

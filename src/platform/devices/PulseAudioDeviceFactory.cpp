/*
 * Hands each device its own copy of the configured server string.
 */
#include "PulseAudioDeviceFactory.h"

#include "PulseAudioDevice.h"

std::unique_ptr<AudioDevice> PulseAudioDeviceFactory::CreateAudioDevice(AudioDirection direction) {
    return std::make_unique<PulseAudioDevice>(direction, server_);
}

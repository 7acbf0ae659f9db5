/*
 * Playback devices all write into the one shared recording; for capture a generator wins over a
 * file, and silence is what remains without either.
 */
#include "FileAudioDeviceFactory.h"

#include "NullAudioDevice.h"

std::unique_ptr<AudioDevice> FileAudioDeviceFactory::CreateAudioDevice(AudioDirection direction) {
    if (direction == AudioDirection::Playback) {
        return FileAudioDevice::Playback(recording_, playbackPath_);
    }
    if (generator_) {
        return FileAudioDevice::CaptureGenerator(generator_);
    }
    if (!capturePath_.empty()) {
        return FileAudioDevice::CaptureFile(capturePath_);
    }
    return std::make_unique<NullAudioDevice>(direction);
}

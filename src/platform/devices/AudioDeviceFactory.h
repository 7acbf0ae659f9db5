#pragma once

#include "AudioDevice.h"

#include <memory>

/// Picks the devices of a call: the engine holds one factory, and each call's playback and capture
/// threads ask it for a device of their direction.
///
/// Threads: `CreateAudioDevice` may be called from several threads at once. The factory outlives every
/// device it made only where the factory says so; the devices here do not refer back to it.
class AudioDeviceFactory {
public:
    virtual ~AudioDeviceFactory() = default;

    /// A new device for the direction, not opened yet, owned by the caller; null when there is none.
    virtual std::unique_ptr<AudioDevice> CreateAudioDevice(AudioDirection direction) = 0;
};

#pragma once

#include "AudioDeviceFactory.h"

#include <mutex>
#include <string>

/// Keeps, for each direction, the latest failure of a device made through it, so that a call that ended on
/// a sound device's error can tell the user which device failed and why. Every device it makes is the
/// wrapped factory's, passing each call through; a negative result of Open, Write or Read (other than
/// `kAborted`) is noted as "<device>: <error>", and a successful Open clears the note of its direction.
///
/// Ownership: the wrapped factory is borrowed and outlives this one; the devices made do not refer back to
/// either once made, except to note their failures here, so this factory outlives every device it made.
/// Threads: any; the notes are guarded.
class AudioFailureWatch : public AudioDeviceFactory {
public:
    explicit AudioFailureWatch(AudioDeviceFactory& devices) : devices_(devices) {}

    std::unique_ptr<AudioDevice> CreateAudioDevice(AudioDirection direction) override;

    /// The latest failure of that direction ("file playback device into /x/y.wav: Permission denied"), or
    /// empty when there is none since the last successful Open.
    std::string LastFailure(AudioDirection direction) const;

    /// Called by the devices made here.
    void Note(AudioDirection direction, const std::string& failure);

private:
    AudioDeviceFactory& devices_;
    mutable std::mutex mutex_;
    std::string playback_;
    std::string capture_;
};

#pragma once

#include "platform/devices/AudioDeviceFactory.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

/// Wraps the audio devices another factory makes and writes, to a text file, when each block was taken
/// from the microphone or handed to the speaker: a line "open c" or "open p" when a capture or playback
/// device opens (once per call), then "c <µs>" or "p <µs>" for each block, the monotonic clock's
/// microseconds when the device returned it. The clock is the machine's, so the times of two processes
/// compare: a measurement finds a sample in what one captured and in what the other played and subtracts.
///
/// Threads: devices of several calls and both directions write at once; each line is written whole under
/// the file's mutex and reaches the file at once. The factory outlives its devices.
class TimedAudioDeviceFactory : public AudioDeviceFactory {
public:
    /// Opens (truncates) the file; `IsOpen` says whether that worked.
    TimedAudioDeviceFactory(AudioDeviceFactory& devices, const std::string& path);
    ~TimedAudioDeviceFactory() override;
    TimedAudioDeviceFactory(const TimedAudioDeviceFactory&) = delete;
    TimedAudioDeviceFactory& operator=(const TimedAudioDeviceFactory&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    std::unique_ptr<AudioDevice> CreateAudioDevice(AudioDirection direction) override;

    /// Writes one line (a line break is added); it reaches the file at once.
    void Write(const std::string& line);

private:
    AudioDeviceFactory& devices_;
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

#pragma once

#include "AudioDeviceFactory.h"
#include "AudioRecording.h"
#include "FileAudioDevice.h"

#include <memory>
#include <string>

/// File devices: capture from a file or a generator, playback into one recording (and a WAV file when a
/// path is given) that the owner reads. Without a capture source, capture gives silence.
///
/// Threads: `CreateAudioDevice` may run on several threads; a generator is shared by every capture device
/// made, so give one only where one capture runs at a time, as a WAV path is rewritten by each playback.
class FileAudioDeviceFactory : public AudioDeviceFactory {
public:
    FileAudioDeviceFactory() = default;

    void SetCaptureFile(const std::string& path) { capturePath_ = path; }
    void SetCaptureGenerator(FileAudioDevice::Generator generator) { generator_ = std::move(generator); }
    void SetPlaybackFile(const std::string& wavPath) { playbackPath_ = wavPath; }

    /// What the playback devices were handed.
    const std::shared_ptr<AudioRecording>& Recording() const { return recording_; }

    std::unique_ptr<AudioDevice> CreateAudioDevice(AudioDirection direction) override;

private:
    std::string capturePath_;
    FileAudioDevice::Generator generator_;
    std::string playbackPath_;
    std::shared_ptr<AudioRecording> recording_ = std::make_shared<AudioRecording>();
};

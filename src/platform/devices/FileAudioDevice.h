#pragma once

#include "AudioDevice.h"
#include "AudioRecording.h"
#include "BlockPacer.h"
#include "WavFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// A device without buffers that plays from and records into files, for tests, measurements and the
/// command-line tools. Paced like a real device: one block per block duration of the monotonic clock.
///
/// Capture plays a WAV or raw file (read whole at Open; silence once it has been played) or a generator.
/// Playback keeps every block with the moment it was handed over in an `AudioRecording`, and also in a
/// WAV file when a path is given. Nothing is held beyond the block being handed over, so what a test sees
/// is what the thread gave at that moment.
class FileAudioDevice : public AudioDevice {
public:
    /// Fills count samples, the next ones of the sound (called on the device's thread).
    using Generator = std::function<void(int16_t* samples, int count)>;

    /// Capture from a WAV or raw file.
    static std::unique_ptr<FileAudioDevice> CaptureFile(const std::string& path);
    /// Capture from a generator.
    static std::unique_ptr<FileAudioDevice> CaptureGenerator(Generator generator);
    /// Playback into the recording (not null), and into a WAV file when wavPath is not empty.
    static std::unique_ptr<FileAudioDevice> Playback(std::shared_ptr<AudioRecording> recording,
                                                     const std::string& wavPath = {});

    ~FileAudioDevice() override;

    AudioDirection Direction() const override { return direction_; }
    /// Capture files are read here: -ENOENT and the like when unreadable, -EINVAL for a WAV file of
    /// another format. A playback WAV file that cannot be created fails the same way.
    int Open(const AudioFormat& format) override;
    int Write(const void* block, int bytes) override;
    int Read(void* block, int bytes) override;
    void Close() override;
    void Abort() override;
    std::string Description() const override;

private:
    explicit FileAudioDevice(AudioDirection direction);

    AudioDirection direction_;
    BlockPacer pacer_;
    std::string path_;
    Generator generator_;
    std::vector<int16_t> samples_;
    size_t position_ = 0;
    std::shared_ptr<AudioRecording> recording_;
    WavFile wav_;
    std::vector<int16_t> work_;
};

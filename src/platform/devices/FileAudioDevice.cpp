/*
 * Stands in for a sound device, with a file, a generator or a recording in memory behind it and a
 * BlockPacer giving the timing. The creating functions choose source or sink, Open prepares it and
 * sizes the work block, and Write and Read then wait for a deadline before they move samples.
 * Abort touches only the pacer, which has its own lock, so it can interrupt a wait from another
 * thread.
 */
#include "FileAudioDevice.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

std::unique_ptr<FileAudioDevice> FileAudioDevice::CaptureFile(const std::string& path) {
    std::unique_ptr<FileAudioDevice> device(new FileAudioDevice(AudioDirection::Capture));
    device->path_ = path;
    return device;
}

std::unique_ptr<FileAudioDevice> FileAudioDevice::CaptureGenerator(Generator generator) {
    std::unique_ptr<FileAudioDevice> device(new FileAudioDevice(AudioDirection::Capture));
    device->generator_ = std::move(generator);
    return device;
}

std::unique_ptr<FileAudioDevice> FileAudioDevice::Playback(std::shared_ptr<AudioRecording> recording,
                                                           const std::string& wavPath) {
    std::unique_ptr<FileAudioDevice> device(new FileAudioDevice(AudioDirection::Playback));
    device->recording_ = std::move(recording);
    device->path_ = wavPath;
    return device;
}

FileAudioDevice::FileAudioDevice(AudioDirection direction)
    : direction_(direction), pacer_(direction == AudioDirection::Capture) {}

FileAudioDevice::~FileAudioDevice() {
    Close();
}

int FileAudioDevice::Open(const AudioFormat& format) {
    if (!format.IsValid()) {
        return -EINVAL;
    }
    // The pacer keeps its aborted flag, so an Open after Abort ends here before any file is
    // touched.
    if (pacer_.Aborted()) {
        return kAborted;
    }
    // Counted in 16-bit samples, so 320 bytes give 160. Write and Read check their byte count
    // against this size.
    work_.assign(static_cast<size_t>(format.blockBytes / 2), 0);
    int result = 0;
    if (direction_ == AudioDirection::Capture && !generator_) {
        result = WavFile::Load(path_, format, &samples_);
        position_ = 0;
    } else if (direction_ == AudioDirection::Playback && !path_.empty()) {
        result = wav_.Create(path_, format);
    }
    // The pacer starts last, so time spent on the file does not use up the first deadlines.
    if (result == 0) {
        pacer_.Start(format.BlockDuration());
    }
    return result;
}

int FileAudioDevice::Write(const void* block, int bytes) {
    // The work block is made by Open, so a call before it is refused here too.
    if (direction_ != AudioDirection::Playback || bytes <= 0 ||
        static_cast<size_t>(bytes) != 2 * work_.size()) {
        return -EINVAL;
    }
    if (!pacer_.WaitNext()) {
        return kAborted;
    }
    // Taken after the wait, so it marks when the block was accepted and not when Write was called.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The caller's block is untyped and may not be aligned for int16_t; the copy is.
    std::memcpy(work_.data(), block, static_cast<size_t>(bytes));
    if (recording_ != nullptr) {
        recording_->Add(std::chrono::duration_cast<std::chrono::microseconds>(now).count(), work_.data(),
                        bytes / 2);
    }
    return path_.empty() ? 0 : wav_.Append(work_.data(), bytes / 2);
}

int FileAudioDevice::Read(void* block, int bytes) {
    if (direction_ != AudioDirection::Capture || bytes <= 0 ||
        static_cast<size_t>(bytes) != 2 * work_.size()) {
        return -EINVAL;
    }
    if (!pacer_.WaitNext()) {
        return kAborted;
    }
    const int count = bytes / 2;
    if (generator_) {
        generator_(work_.data(), count);
    } else {
        // Past the end of the file the block is filled up with silence: 200 samples read in blocks
        // of 160 give 160, then 40 and 120 zeros, then zeros only, and each Read still reports a
        // full block. position_ never passes the size, so the subtraction cannot wrap.
        const size_t available = std::min(samples_.size() - position_, static_cast<size_t>(count));
        std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(position_), available, work_.begin());
        std::fill(work_.begin() + static_cast<std::ptrdiff_t>(available), work_.end(), 0);
        position_ += available;
    }
    std::memcpy(block, work_.data(), static_cast<size_t>(bytes));
    return bytes;
}

void FileAudioDevice::Close() {
    wav_.Close();
}

void FileAudioDevice::Abort() {
    pacer_.Abort();
}

std::string FileAudioDevice::Description() const {
    if (direction_ == AudioDirection::Playback) {
        return path_.empty() ? "file playback device (in memory)" : "file playback device into " + path_;
    }
    return generator_ ? "file capture device from a generator" : "file capture device from " + path_;
}

/*
 * Wraps each device of the borrowed factory in one that forwards every call and reports failures
 * to the watch, returning the results unchanged. There is one note per direction, shared by all
 * devices of that direction, so a later failure replaces an earlier one. The device threads write
 * the notes and other threads may read them, which is why both sides take the mutex.
 */
#include "AudioFailureWatch.h"

namespace {

/// A device of the wrapped factory whose failures are noted in the watch.
class WatchedAudioDevice : public AudioDevice {
public:
    WatchedAudioDevice(std::unique_ptr<AudioDevice> device, AudioFailureWatch& watch)
        : device_(std::move(device)), watch_(watch) {}

    AudioDirection Direction() const override { return device_->Direction(); }
    int Open(const AudioFormat& format) override {
        const int result = device_->Open(format);
        // A device that opens again is healthy: an older failure must not be blamed for a later call.
        watch_.Note(Direction(), result < 0 ? failure(result) : std::string());
        return result;
    }
    int Write(const void* block, int bytes) override { return noted(device_->Write(block, bytes)); }
    int Read(void* block, int bytes) override { return noted(device_->Read(block, bytes)); }
    void Close() override { device_->Close(); }
    void Abort() override { device_->Abort(); }
    std::string Description() const override { return device_->Description(); }
    std::string ErrorText(int error) const override { return device_->ErrorText(error); }

private:
    // Built when the failure happens, so it holds the description the device gives at that moment.
    std::string failure(int error) const { return Description() + ": " + ErrorText(error); }
    // A successful block leaves an older note in place, as only Open clears it. kAborted is a
    // requested stop and must not be shown as a device fault.
    int noted(int result) {
        if (result < 0 && result != kAborted) {
            watch_.Note(Direction(), failure(result));
        }
        return result;
    }

    std::unique_ptr<AudioDevice> device_;
    AudioFailureWatch& watch_;
};

}  // namespace

std::unique_ptr<AudioDevice> AudioFailureWatch::CreateAudioDevice(AudioDirection direction) {
    std::unique_ptr<AudioDevice> device = devices_.CreateAudioDevice(direction);
    if (device == nullptr) {
        // Without a device there is no Open to report the failure, so it is noted here.
        Note(direction, direction == AudioDirection::Playback ? "no sound output device" : "no microphone");
        return nullptr;
    }
    return std::make_unique<WatchedAudioDevice>(std::move(device), *this);
}

// Returns a copy made under the lock, since a device thread may replace the string right
// afterwards.
std::string AudioFailureWatch::LastFailure(AudioDirection direction) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return direction == AudioDirection::Playback ? playback_ : capture_;
}

void AudioFailureWatch::Note(AudioDirection direction, const std::string& failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    (direction == AudioDirection::Playback ? playback_ : capture_) = failure;
}

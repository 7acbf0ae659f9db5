#include "TimedAudioDevices.h"

#include <chrono>

namespace {

class TimedAudioDevice : public AudioDevice {
public:
    TimedAudioDevice(std::unique_ptr<AudioDevice> device, TimedAudioDeviceFactory& times)
        : device_(std::move(device)), times_(times),
          tag_(device_->Direction() == AudioDirection::Capture ? "c" : "p") {}

    AudioDirection Direction() const override { return device_->Direction(); }
    int Open(const AudioFormat& format) override {
        const int result = device_->Open(format);
        if (result == 0) {
            times_.Write(std::string("open ") + tag_);
        }
        return result;
    }
    int Write(const void* block, int bytes) override { return stamped(device_->Write(block, bytes)); }
    int Read(void* block, int bytes) override { return stamped(device_->Read(block, bytes)); }
    void Close() override {
        device_->Close();
        times_.Write(std::string("close ") + tag_);
    }
    void Abort() override { device_->Abort(); }
    std::string Description() const override { return device_->Description() + ", block times kept"; }

private:
    int stamped(int result) {
        if (result >= 0) {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            times_.Write(std::string(tag_) + " " +
                         std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
        }
        return result;
    }

    std::unique_ptr<AudioDevice> device_;
    TimedAudioDeviceFactory& times_;
    const char* tag_;
};

}  // namespace

TimedAudioDeviceFactory::TimedAudioDeviceFactory(AudioDeviceFactory& devices, const std::string& path)
    : devices_(devices), file_(std::fopen(path.c_str(), "w")) {
    // Whole lines reach the file as they are written, so a reader sees how far a call has got.
    if (file_ != nullptr) {
        std::setvbuf(file_, nullptr, _IOLBF, 0);
    }
}

TimedAudioDeviceFactory::~TimedAudioDeviceFactory() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

std::unique_ptr<AudioDevice> TimedAudioDeviceFactory::CreateAudioDevice(AudioDirection direction) {
    std::unique_ptr<AudioDevice> device = devices_.CreateAudioDevice(direction);
    if (device == nullptr) {
        return nullptr;
    }
    return std::make_unique<TimedAudioDevice>(std::move(device), *this);
}

void TimedAudioDeviceFactory::Write(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ != nullptr) {
        std::fputs(line.c_str(), file_);
        std::fputc('\n', file_);
    }
}

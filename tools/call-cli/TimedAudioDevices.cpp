/*
 * Stamps audio blocks and engine events with the monotonic clock and collects them as text lines
 * for a file. The device wrapper and the trace methods all end in `Write`, which only appends to
 * `pending_` under the mutex; `writeLoop`, on its own thread, swaps that buffer out and does the
 * slow file work unlocked. Without an open file no thread runs and lines are dropped.
 */
#include "TimedAudioDevices.h"

#include <chrono>
#include <cstdio>

namespace {

class TimedAudioDevice : public AudioDevice {
public:
    TimedAudioDevice(std::unique_ptr<AudioDevice> device, TimedAudioDeviceFactory& times)
        : device_(std::move(device)), times_(times),
          tag_(device_->Direction() == AudioDirection::Capture ? "c" : "p") {}

    AudioDirection Direction() const override { return device_->Direction(); }
    int Open(const AudioFormat& format) override {
        const int result = device_->Open(format);
        // A failed open leaves no line, so a reader never takes it for a running device.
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
    // The stamp is taken after the device has returned, so time spent blocked in it is included.
    // Negative results are failures and get no stamp; the result is passed on unchanged.
    int stamped(int result) {
        if (result >= 0) {
            times_.WriteStamped(tag_);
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
    if (file_ == nullptr) {
        return;
    }
    // Both buffers get the room, since they change places at each swap; appending on an audio
    // thread then rarely has to allocate.
    pending_.reserve(kBufferBytes);
    writing_.reserve(kBufferBytes);
    writer_ = std::thread([this] { writeLoop(); });
}

TimedAudioDeviceFactory::~TimedAudioDeviceFactory() {
    if (file_ == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so the writer cannot miss it between testing its condition and
        // falling asleep.
        stop_ = true;
    }
    wake_.notify_one();
    // The writer makes its last pass before the file is closed.
    writer_.join();
    std::fclose(file_);
}

void TimedAudioDeviceFactory::writeLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, kWritePeriod, [this] { return stop_ || urgent_; });
        urgent_ = false;
        // Read under the same lock as the swap: lines added before the stop are in this last
        // batch.
        const bool last = stop_;
        writing_.swap(pending_);
        lock.unlock();
        // The file is written here, never on the audio threads: a write the kernel holds back (the
        // machine's page cache full of other processes' writes) would stall them and become delay.
        std::fwrite(writing_.data(), 1, writing_.size(), file_);
        std::fflush(file_);
        // Clearing keeps the capacity, which goes back to `pending_` at the next swap.
        writing_.clear();
        lock.lock();
        if (last) {
            return;
        }
    }
}

std::unique_ptr<AudioDevice> TimedAudioDeviceFactory::CreateAudioDevice(AudioDirection direction) {
    std::unique_ptr<AudioDevice> device = devices_.CreateAudioDevice(direction);
    if (device == nullptr) {
        return nullptr;
    }
    return std::make_unique<TimedAudioDevice>(std::move(device), *this);
}

void TimedAudioDeviceFactory::WriteStamped(const char* tag, const char* rest) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    char line[128];
    // `rest` brings its own leading space: tag "s" and rest " 7 160 0" at 5000000 µs give "s
    // 5000000 7 160 0". A longer line would be cut at 127 characters.
    std::snprintf(line, sizeof line, "%s %lld%s", tag,
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()), rest);
    Write(line);
}

void TimedAudioDeviceFactory::AudioSent(uint16_t sequence, uint32_t timestamp, int backlogBytes) {
    char rest[64];
    std::snprintf(rest, sizeof rest, " %u %u %d", static_cast<unsigned>(sequence), timestamp, backlogBytes);
    WriteStamped("s", rest);
}

void TimedAudioDeviceFactory::AudioQueued(uint16_t sequence, uint32_t timestamp, int bytes) {
    char rest[64];
    std::snprintf(rest, sizeof rest, " %u %u %d", static_cast<unsigned>(sequence), timestamp, bytes);
    WriteStamped("q", rest);
}

void TimedAudioDeviceFactory::PlayoutTurn(int queuedBytes, int targetBytes, uint64_t jitterMicroseconds,
                                          int shedBytes) {
    // The widest values take 57 characters, so nothing is cut.
    char rest[80];
    std::snprintf(rest, sizeof rest, " %d %d %llu %d", queuedBytes, targetBytes,
                  static_cast<unsigned long long>(jitterMicroseconds), shedBytes);
    WriteStamped("t", rest);
}

void TimedAudioDeviceFactory::PlayoutCleared() {
    WriteStamped("x");
}

void TimedAudioDeviceFactory::Write(const std::string& line) {
    if (file_ == nullptr) {
        return;
    }
    // A device opening or closing is what a reader waits for: it is written at once.
    const bool urgent = line.compare(0, 4, "open") == 0 || line.compare(0, 5, "close") == 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.append(line);
        pending_.push_back('\n');
        // Kept set until the writer has seen it; an ordinary line added in between must not cancel
        // the hurry.
        urgent_ = urgent_ || urgent;
    }
    if (urgent) {
        wake_.notify_one();
    }
}

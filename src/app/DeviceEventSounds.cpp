/*
 * Plays one WAVE resource at a time on a worker thread. Both play calls make sure the previous
 * thread is joined and then go through `start`, which loads and parses the sound on the caller's
 * thread before it launches the worker. The two sides share `playing_`, `stopping_` and, under the
 * mutex, `device_`, through which `stopAll` can abort a sound in progress.
 */
#include "app/DeviceEventSounds.h"

#include "platform/Resources.h"
#include "platform/devices/AudioDeviceFactory.h"
#include "platform/devices/PulseAudioDeviceFactory.h"
#include "platform/devices/WavFile.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quorvalen {

namespace {

/// Sounds are handed to the device 20 ms at a time.
constexpr int kBlockMilliseconds = 20;

}  // namespace

DeviceEventSounds::DeviceEventSounds(AudioDeviceFactory& devices) : devices_(devices) {}

// `ownDevices_` is declared before `devices_`, so the factory has been moved in by the time the
// reference is bound to it.
DeviceEventSounds::DeviceEventSounds(std::unique_ptr<AudioDeviceFactory> devices)
    : ownDevices_(std::move(devices)), devices_(*ownDevices_) {}

std::unique_ptr<EventSounds> DeviceEventSounds::forProgram() {
    return std::make_unique<DeviceEventSounds>(std::make_unique<PulseAudioDeviceFactory>());
}

DeviceEventSounds::~DeviceEventSounds() { stopAll(); }

// The flag is set before the abort, so the worker sees it when its write returns. The join happens
// outside the lock, because the worker takes the same mutex on its way out and would deadlock.
void DeviceEventSounds::stopAll() {
    stopping_.store(true);
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        if (device_ != nullptr) {
            device_->Abort();
        }
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    // Cleared only after the join; left set, it would end the next sound before its first block.
    stopping_.store(false);
}

bool DeviceEventSounds::playIfIdle(int soundId) {
    if (playing_.load()) {
        return false;
    }
    // The thread of the last sound has finished (or is about to): it clears the flag as its last step.
    if (thread_.joinable()) {
        // Assigning a new thread to one that is still joinable would terminate the program.
        thread_.join();
    }
    return start(soundId, false);
}

bool DeviceEventSounds::playLoop(int soundId) {
    stopAll();
    return start(soundId, true);
}

// True means the worker was started, not that the device opened: `Open` runs on the worker.
bool DeviceEventSounds::start(int soundId, bool loop) {
    QByteArray bytes;
    if (!resourceData(String(u"WAVE"), soundId, bytes)) {
        return false;
    }
    AudioFormat format;
    std::vector<int16_t> samples;
    if (WavFile::Parse(std::vector<unsigned char>(bytes.begin(), bytes.end()), &format, &samples) != 0 ||
        samples.empty()) {
        return false;
    }
    format.blockBytes = format.BytesPerSecond() * kBlockMilliseconds / 1000;
    // Rounds down to whole 16-bit frames. At 22050 bytes a second and one channel, 20 ms is 441
    // bytes, which becomes 440.
    format.blockBytes -= format.blockBytes % (2 * format.channels);
    std::shared_ptr<AudioDevice> device = devices_.CreateAudioDevice(AudioDirection::Playback);
    if (device == nullptr) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        // Published before the thread starts, so `stopAll` can reach the device from the
        // beginning.
        device_ = device;
    }
    playing_.store(true);
    thread_ = std::thread([this, device, format, loop, samples = std::move(samples)] {
        if (device->Open(format) == 0) {
            const size_t perBlock = static_cast<size_t>(format.blockBytes) / 2;
            std::vector<int16_t> block(perBlock);
            bool failed = false;
            do {
                for (size_t at = 0; at < samples.size() && !failed && !stopping_.load(); at += perBlock) {
                    const size_t count = std::min(perBlock, samples.size() - at);
                    // Each write has the full block size, so a short last block is filled up with
                    // silence: 500 samples in blocks of 220 leave 60 samples and 160 zeros.
                    std::fill(
                        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), count, block.begin()),
                        block.end(), int16_t{0});
                    failed = device->Write(block.data(), format.blockBytes) != 0;
                }
            } while (loop && !failed && !stopping_.load());
            device->Close();
        }
        {
            std::lock_guard<std::mutex> lock(deviceMutex_);
            device_.reset();
        }
        playing_.store(false);
    });
    return true;
}

}  // namespace quorvalen

#pragma once

#include "app/EventSounds.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class AudioDevice;
class AudioDeviceFactory;

namespace quorvalen {

/// Event sounds played from the program's WAVE resources on a playback device of the factory, one at a
/// time, each on a short-lived thread of its own (a looped one plays until it is stopped).
///
/// Thread: `playIfIdle`, `playLoop` and `stopAll` on the UI thread; the sound plays on its own thread. Ownership: owns its factory, or
/// borrows one that outlives it. The destructor cuts a sound still playing short and waits for its thread.
/// Errors: a missing or unreadable resource or a device that does not open plays nothing.
class DeviceEventSounds : public EventSounds {
public:
    explicit DeviceEventSounds(AudioDeviceFactory& devices);
    /// The same, owning its factory.
    explicit DeviceEventSounds(std::unique_ptr<AudioDeviceFactory> devices);
    /// The program's: the sound server's default output.
    static std::unique_ptr<EventSounds> forProgram();
    ~DeviceEventSounds() override;
    DeviceEventSounds(const DeviceEventSounds&) = delete;
    DeviceEventSounds& operator=(const DeviceEventSounds&) = delete;

    bool playIfIdle(int soundId) override;
    bool playLoop(int soundId) override;
    void stopAll() override;

private:
    bool start(int soundId, bool loop);

    std::unique_ptr<AudioDeviceFactory> ownDevices_;
    AudioDeviceFactory& devices_;
    std::thread thread_;
    std::atomic<bool> playing_{false};
    /// Set by `stopAll`: a looped sound ends after the block it is writing.
    std::atomic<bool> stopping_{false};
    std::mutex deviceMutex_;
    std::shared_ptr<AudioDevice> device_;
};

}  // namespace quorvalen

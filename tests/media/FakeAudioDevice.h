#pragma once

#include "platform/devices/AudioDeviceFactory.h"
#include "platform/devices/AudioRecording.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mediatest {

/// What the fake devices of one test do. Set the fields before the thread under test starts; the devices
/// then only read them, apart from the gate and the counters.
struct FakeAudioScript {
    /// Open's result.
    int openResult = 0;
    /// Open waits until `openGate()` (or Abort), so a test can fill a queue before the first block.
    bool gatedOpen = false;
    /// Calls (writes or reads) that return at once; the one after waits (see `ignoresAbort`) until
    /// `release` lets it go.
    int freeCalls = 1000000;
    /// After the free calls: false waits for Abort; true behaves like a device that cannot be
    /// interrupted, taking one block's time (20 ms) per call and returning success.
    bool ignoresAbort = false;
    /// Calls that succeed before every later one returns `failResult` (negative: never fails).
    int failAfter = -1;
    int failResult = -5;
    /// What capture delivers, block after block; zeros behind it.
    std::vector<int16_t> captureSamples;

    /// Every block played, as handed over.
    AudioRecording played;

    void openGate() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            gateOpen = true;
        }
        changed.notify_all();
    }
    /// Lets `calls` more reads or writes return, the waiting one first.
    void release(int calls) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            freeCalls += calls;
        }
        changed.notify_all();
    }
    /// Waits until `calls` reads or writes have been started (the last one may be waiting).
    bool waitForCalls(int calls, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return callsStarted >= calls; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool gateOpen = false;
    int callsStarted = 0;
};

/// A device that follows a `FakeAudioScript`: no pacing, so tests run as fast as the thread loops.
class FakeAudioDevice : public AudioDevice {
public:
    FakeAudioDevice(AudioDirection direction, std::shared_ptr<FakeAudioScript> script)
        : direction_(direction), script_(std::move(script)) {}

    AudioDirection Direction() const override { return direction_; }

    int Open(const AudioFormat&) override {
        std::unique_lock<std::mutex> lock(script_->mutex);
        if (script_->gatedOpen) {
            script_->changed.wait(lock, [&] { return script_->gateOpen || aborted_; });
        }
        return aborted_ ? kAborted : script_->openResult;
    }

    int Write(const void* block, int bytes) override {
        const int result = call();
        if (result == 0) {
            std::vector<int16_t> samples(static_cast<size_t>(bytes / 2));
            std::memcpy(samples.data(), block, static_cast<size_t>(bytes));
            script_->played.Add(0, samples.data(), bytes / 2);
        }
        return result;
    }

    int Read(void* block, int bytes) override {
        const int result = call();
        if (result != 0) {
            return result;
        }
        std::vector<int16_t> samples(static_cast<size_t>(bytes / 2), 0);
        const std::vector<int16_t>& source = script_->captureSamples;
        const size_t from = std::min(position_, source.size());
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(from),
                    std::min(source.size() - from, samples.size()), samples.begin());
        position_ += samples.size();
        std::memcpy(block, samples.data(), static_cast<size_t>(bytes));
        return bytes;
    }

    void Close() override {}

    void Abort() override {
        {
            std::lock_guard<std::mutex> lock(script_->mutex);
            aborted_ = true;
        }
        script_->changed.notify_all();
    }

    std::string Description() const override { return "fake device"; }

private:
    // 0 to go on, or the result the call returns.
    int call() {
        std::unique_lock<std::mutex> lock(script_->mutex);
        const int index = script_->callsStarted++;
        script_->changed.notify_all();
        if (script_->failAfter >= 0 && index >= script_->failAfter) {
            return script_->failResult;
        }
        if (index < script_->freeCalls) {
            return aborted_ ? kAborted : 0;
        }
        if (script_->ignoresAbort) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return 0;
        }
        script_->changed.wait(lock, [&] { return aborted_ || index < script_->freeCalls; });
        return aborted_ ? kAborted : 0;
    }

    AudioDirection direction_;
    std::shared_ptr<FakeAudioScript> script_;
    bool aborted_ = false;
    size_t position_ = 0;
};

/// Makes fake devices that share one script; `devices = false` makes none at all.
class FakeAudioDeviceFactory : public AudioDeviceFactory {
public:
    explicit FakeAudioDeviceFactory(std::shared_ptr<FakeAudioScript> script, bool devices = true)
        : script_(std::move(script)), devices_(devices) {}

    std::unique_ptr<AudioDevice> CreateAudioDevice(AudioDirection direction) override {
        return devices_ ? std::make_unique<FakeAudioDevice>(direction, script_) : nullptr;
    }

private:
    std::shared_ptr<FakeAudioScript> script_;
    bool devices_;
};

}  // namespace mediatest

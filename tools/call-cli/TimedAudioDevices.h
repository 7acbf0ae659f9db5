#pragma once

#include "media/AudioTrace.h"
#include "platform/devices/AudioDeviceFactory.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

/// Wraps the audio devices another factory makes and writes, to a text file, when each block was taken
/// from the microphone or handed to the speaker: a line "open c" or "open p" when a capture or playback
/// device opens (once per call), then "c <µs>" or "p <µs>" for each block, the monotonic clock's
/// microseconds when the device returned it. The clock is the machine's, so the times of two processes
/// compare: a measurement finds a sample in what one captured and in what the other played and subtracts.
///
/// As the calls' audio trace (call-cli's --audio-trace) it writes, on the same clock, what the engine did in
/// between: "s <µs> <sequence> <timestamp> <backlog bytes>" for each packet sent, "q <µs> <sequence>
/// <timestamp> <bytes>" for each packet queued for the player, "t <µs> <queued> <target> <jitter µs> <shed>"
/// for each playback turn and "x <µs>" when the player's queue is emptied at establishment.
///
/// Threads: devices of several calls and both directions write at once. Each line is added whole to a
/// buffer under a mutex; a writer thread of normal priority writes the buffer to the file every 20 ms, and
/// at once after an "open" or "close" line, so a file write that the kernel holds back never stalls an
/// audio thread. The factory outlives its devices.
class TimedAudioDeviceFactory : public AudioDeviceFactory, public AudioTrace {
public:
    /// Opens (truncates) the file; `IsOpen` says whether that worked.
    TimedAudioDeviceFactory(AudioDeviceFactory& devices, const std::string& path);
    ~TimedAudioDeviceFactory() override;
    TimedAudioDeviceFactory(const TimedAudioDeviceFactory&) = delete;
    TimedAudioDeviceFactory& operator=(const TimedAudioDeviceFactory&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    std::unique_ptr<AudioDevice> CreateAudioDevice(AudioDirection direction) override;

    /// Writes one line (a line break is added); it reaches the file within 20 ms.
    void Write(const std::string& line);
    /// The line with the monotonic clock's microseconds now after its tag.
    void WriteStamped(const char* tag, const char* rest = "");

    void AudioSent(uint16_t sequence, uint32_t timestamp, int backlogBytes) override;
    void AudioQueued(uint16_t sequence, uint32_t timestamp, int bytes) override;
    void PlayoutTurn(int queuedBytes, int targetBytes, uint64_t jitterMicroseconds, int shedBytes) override;
    void PlayoutCleared() override;

private:
    static constexpr size_t kBufferBytes = 1 << 20;
    static constexpr std::chrono::milliseconds kWritePeriod{20};

    void writeLoop();

    AudioDeviceFactory& devices_;
    std::FILE* file_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    std::string writing_;
    bool urgent_ = false;
    bool stop_ = false;
    std::thread writer_;
};

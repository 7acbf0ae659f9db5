#pragma once

// Two engines in one process on 127.0.0.2 and .3 (the call pair of the tests) with real media on file
// devices and the real clock, for the call figures.
#include "support/AudioSignals.h"  // tests/support

#include "call/ManagerPair.h"  // tests/call
#include "call/VandrelClock.h"
#include "media/AudioCallSupport.h"  // tests/media
#include "platform/devices/FileAudioDeviceFactory.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace callbench {

using Clock = std::chrono::steady_clock;

inline int64_t nowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

/// What a capture generator handed out: the samples and, per block, when.
struct CaptureLog {
    std::mutex mutex;
    std::vector<int16_t> samples;
    std::vector<int64_t> blockTimes;
    testsupport::NoiseGenerator noise{12345};

    /// A block of loud white noise.
    void fill(int16_t* out, int count) {
        noise.fill(out, count, 3000);
        keep(out, count);
    }
    size_t blocks() {
        std::lock_guard<std::mutex> lock(mutex);
        return blockTimes.size();
    }
    /// Keeps a block handed out now.
    void keep(const int16_t* block, int count) {
        std::lock_guard<std::mutex> lock(mutex);
        blockTimes.push_back(nowMicroseconds());
        samples.insert(samples.end(), block, block + count);
    }
};

/// Each end's media factory and file devices (0 is A, 1 is B), kept for the whole program.
struct PairEndMedia {
    audiotest::RecordingMediaFactory media;
    FileAudioDeviceFactory devices;
};
inline PairEndMedia& endMedia(int which) {
    static PairEndMedia ends[2];
    return ends[which];
}

class BenchPair : public ManagerPair {
public:
    BenchPair() {
        contextA.SetClock(&real);
        contextB.SetClock(&real);
        contextA.SetMediaFactory(&endMedia(0).media);
        contextB.SetMediaFactory(&endMedia(1).media);
        contextA.SetDeviceFactory(&endMedia(0).devices);
        contextB.SetDeviceFactory(&endMedia(1).devices);
        endMedia(0).devices.SetCaptureGenerator([this](int16_t* s, int n) { captured.fill(s, n); });
        endMedia(1).devices.SetCaptureGenerator({});
        endMedia(0).devices.Recording()->Clear();
        endMedia(1).devices.Recording()->Clear();
    }
    ~BenchPair() override { stop(); }
    /// Both engines go, and with them their calls and devices.
    void stop() {
        drop(a);
        drop(b);
    }
    void TestBody() override {}

    /// A calls B; the moment B accepts and the seconds until both ends are established (-1 when not).
    double call(const char* codec, std::string* idOut) {
        const ZString peer(kBob);
        const ZString wanted(codec);
        if (a->Call_S60(&peer, &wanted) == nullptr) {
            return -1;
        }
        const std::string line = endB.waitLine("incoming ");
        if (line.size() <= 9) {
            return -1;
        }
        const std::string id = line.substr(9, line.find(' ', 9) - 9);
        *idOut = id;
        const auto start = Clock::now();
        if (b->Accept(id.c_str(), codec) != 1) {
            return -1;
        }
        while (!(endA.hasLine("out-established " + id) && endB.hasLine("in-established " + id))) {
            if (Clock::now() - start > std::chrono::seconds(10)) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    ZTimeClock real;
    CaptureLog captured;
};

}  // namespace callbench

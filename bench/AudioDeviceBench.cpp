// The pace of the file audio device: a 10 s run hands over 500 blocks of 20 ms, and each hand-over is
// compared with its deadline (the open time + k x 20 ms). The anchor is a bare clock_nanosleep loop to the
// same deadlines, run at the same time on a second thread, so both meet the same machine: what any
// sleeping thread gets here. Both threads ask for the real-time priority the audio threads ask for
// (`realtime` says whether it was granted).
//
// Counters: mean and worst lateness in microseconds, and drift (the mean lateness of the last 50 blocks
// less that of the first 50; a device that sleeps relative to the previous block instead of to fixed
// deadlines grows by its lateness every block).

#include "platform/devices/AudioRecording.h"
#include "platform/devices/FileAudioDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <numeric>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBlocks = 500;
constexpr int64_t kPeriodNs = 20'000'000;

int64_t nowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void report(benchmark::State& state, const std::string& prefix, const std::vector<int64_t>& latenessNs) {
    const double mean =
        static_cast<double>(std::accumulate(latenessNs.begin(), latenessNs.end(), int64_t{0})) /
        latenessNs.size();
    const int64_t worst = *std::max_element(latenessNs.begin(), latenessNs.end());
    const double first = std::accumulate(latenessNs.begin(), latenessNs.begin() + 50, 0.0) / 50;
    const double last = std::accumulate(latenessNs.end() - 50, latenessNs.end(), 0.0) / 50;
    state.counters[prefix + "blocks"] = static_cast<double>(latenessNs.size());
    state.counters[prefix + "mean_us"] = mean / 1000;
    state.counters[prefix + "worst_us"] = static_cast<double>(worst) / 1000;
    state.counters[prefix + "drift_us"] = (last - first) / 1000;
}

// The audio threads' request (ZThread's time-critical priority); true when granted.
bool askRealTime() {
    sched_param parameter{};
    parameter.sched_priority = 10;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0;
}

std::vector<int64_t> deviceLateness(bool* realtime) {
    *realtime = askRealTime();
    std::vector<int16_t> block(160, 0);
    auto recording = std::make_shared<AudioRecording>();
    auto device = FileAudioDevice::Playback(recording);
    // steady_clock is CLOCK_MONOTONIC, so the recorded microseconds compare with nowNs.
    const int64_t opened = nowNs();
    std::vector<int64_t> lateness;
    if (device->Open(kCallAudioFormat) != 0) {
        return lateness;
    }
    for (int k = 0; k < kBlocks; ++k) {
        device->Write(block.data(), 320);
    }
    device->Close();
    const auto blocks = recording->Blocks();
    for (size_t k = 0; k < blocks.size(); ++k) {
        lateness.push_back(blocks[k].microseconds * 1000 - (opened + static_cast<int64_t>(k) * kPeriodNs));
    }
    return lateness;
}

std::vector<int64_t> anchorLateness(bool* realtime) {
    *realtime = askRealTime();
    std::vector<int64_t> lateness;
    const int64_t start = nowNs();
    for (int k = 0; k < kBlocks; ++k) {
        const int64_t deadline = start + k * kPeriodNs;
        timespec at{static_cast<time_t>(deadline / 1'000'000'000),
                    static_cast<long>(deadline % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
        }
        lateness.push_back(nowNs() - deadline);
    }
    return lateness;
}

void BM_FileDeviceBesideAnchor(benchmark::State& state) {
    std::vector<int64_t> device;
    std::vector<int64_t> anchor;
    bool deviceRealtime = false;
    bool anchorRealtime = false;
    for (auto _ : state) {
        std::thread anchorThread([&] { anchor = anchorLateness(&anchorRealtime); });
        std::thread deviceThread([&] { device = deviceLateness(&deviceRealtime); });
        deviceThread.join();
        anchorThread.join();
    }
    if (device.size() != kBlocks || anchor.size() != kBlocks) {
        state.SkipWithError("a run handed over fewer blocks");
        return;
    }
    report(state, "device_", device);
    report(state, "anchor_", anchor);
    state.counters["realtime"] = deviceRealtime && anchorRealtime ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_FileDeviceBesideAnchor)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

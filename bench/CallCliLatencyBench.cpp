// Mouth to ear the way a user meets it: two call-cli processes signed in to a local Prosody, A capturing
// white noise from a file and B playing into one, both with file devices and --device-times, so that each
// block's moment on the machine's monotonic clock is known. A calls B (B answers by itself), and after three
// seconds of established call the last 200 ms B played are found in what A captured by normalised
// cross-correlation; the two moments of the matching samples give the delay.
// - BM_TwoProcessMouthToEar/0 and /1: ten PCMU and ten Speex calls, median and worst;
// - BM_TwoProcessDrift: one PCMU call of five minutes, the delay 3 s after establishment against the delay
//   at its end.
// Each figure comes with the load average while it was measured (the machine is shared). The anchor is the
// one-process pair's call of the same codec (BM_MouthToEarCall of CallPairFigures.cpp, linked in): run
// with --benchmark_filter='TwoProcess|MouthToEarCall'.
#include "call/CallCliProcess.h"  // tests/call
#include "servers/ProsodyServer.h"
#include "support/AudioSignals.h"
#include "support/TestSupport.h"

#include "platform/devices/AudioFormat.h"
#include "platform/devices/WavFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using callclitest::Phone;

/// The one-minute load average now.
double loadAverage() {
    double load = -1;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) {
            load = -1;
        }
        std::fclose(file);
    }
    return load;
}

/// Block times of the latest device of a direction ("c" or "p") in a --device-times file: the lines after
/// its last "open".
std::vector<int64_t> latestBlockTimes(const std::string& path, const std::string& tag) {
    std::ifstream in(path);
    std::vector<int64_t> times;
    for (std::string line; std::getline(in, line);) {
        if (line == "open " + tag) {
            times.clear();
        } else if (line.size() > tag.size() + 1 && line.compare(0, tag.size() + 1, tag + " ") == 0) {
            times.push_back(std::stoll(line.substr(tag.size() + 1)));
        }
    }
    return times;
}

size_t countLines(const std::string& text, const std::string& prefix) {
    size_t count = 0;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        count += at == 0 || text[at - 1] == '\n' ? 1 : 0;
    }
    return count;
}

/// Waits (bounded) until the phone has printed more lines starting with the prefix than before.
bool waitForMore(Phone& phone, const std::string& prefix, size_t before, std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (countLines(phone.log(), prefix) <= before) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

/// The delay in ms of what B played from block `probeBlock` on (200 ms of it) behind A's capture of the
/// same sound; -1 when it is not found (a weak match, or outside the second before it was played).
double delayAt(const std::vector<int16_t>& source, const std::vector<int64_t>& captureTimes,
               const std::vector<int16_t>& played, const std::vector<int64_t>& playTimes, size_t probeBlock) {
    constexpr size_t kProbe = 1600;
    constexpr size_t kBlock = 160;
    const size_t probeStart = probeBlock * kBlock;
    if (probeStart + kProbe > played.size() || probeBlock >= playTimes.size()) {
        return -1;
    }
    const int64_t playTime = playTimes[probeBlock];
    // Capture blocks of the second before: A's j-th block holds the source's samples from j x 160 on.
    size_t first = captureTimes.size();
    size_t last = 0;
    for (size_t j = 0; j < captureTimes.size(); ++j) {
        if (captureTimes[j] <= playTime && captureTimes[j] >= playTime - 1000000) {
            first = std::min(first, j);
            last = std::max(last, j);
        }
    }
    if (first > last || (last + 1) * kBlock + kProbe > source.size()) {
        return -1;
    }
    const int16_t* probe = played.data() + probeStart;
    double probeEnergy = 0;
    for (size_t i = 0; i < kProbe; ++i) {
        probeEnergy += static_cast<double>(probe[i]) * probe[i];
    }
    double best = -1;
    size_t bestAt = 0;
    for (size_t at = first * kBlock; at <= (last + 1) * kBlock; ++at) {
        double dot = 0;
        double energy = 0;
        for (size_t i = 0; i < kProbe; ++i) {
            dot += static_cast<double>(probe[i]) * source[at + i];
            energy += static_cast<double>(source[at + i]) * source[at + i];
        }
        const double score = dot / std::sqrt(std::max(energy * probeEnergy, 1.0));
        if (score > best) {
            best = score;
            bestAt = at;
        }
    }
    if (best < 0.2 || bestAt / kBlock >= captureTimes.size()) {
        return -1;
    }
    const int64_t captureTime = captureTimes[bestAt / kBlock] + static_cast<int64_t>(bestAt % kBlock) * 125;
    return static_cast<double>(playTime - captureTime) / 1000.0;
}

/// Prosody with alice and bob, and their two call-cli processes: A on 127.0.0.2 capturing the noise file,
/// B on 127.0.0.3 answering by itself and playing into a file. Both keep their devices' block times.
class ProcessPair {
public:
    /// seconds: how long the noise file A captures from lasts (each call starts it from the beginning).
    bool start(int seconds) {
        source_ = testsupport::makeNoise(static_cast<size_t>(seconds) * 8000, 3000, 12345);
        WavFile file;
        if (!server_.start() || !server_.addUser("alice", "alice-secret") || !server_.addUser("bob", "bob-secret") ||
            file.Create(dir_.file("source.wav"), kCallAudioFormat) != 0 ||
            file.Append(source_.data(), static_cast<int>(source_.size())) != 0 || file.Close() != 0) {
            return false;
        }
        if (!b_.start(server_, "bob@localhost", "bob-secret", "127.0.0.3", true,
                      " --playback " + dir_.file("heard.wav") + " --device-times " + dir_.file("b.times")) ||
            !b_.waitFor("\njid ") ||
            !a_.start(server_, "alice@localhost", "alice-secret", "127.0.0.2", false,
                      " --capture " + dir_.file("source.wav") + " --device-times " + dir_.file("a.times")) ||
            !a_.waitFor("\njid ")) {
            return false;
        }
        bob_ = b_.lineAfter("\njid ");
        return true;
    }

    /// One call of the codec lasting `seconds` after both ends are established, then the hang-up. The
    /// delays (ms) at each of the moments (seconds after the establishment, each at most `seconds` - 1);
    /// empty when the call failed.
    std::vector<double> call(const std::string& codec, int seconds, const std::vector<int>& moments,
                             std::string* error) {
        const size_t outBefore = countLines(a_.log(), "OnOutgoingEstablished ");
        const size_t inBefore = countLines(b_.log(), "OnIncomingEstablished ");
        const size_t releasedBefore = countLines(b_.log(), "OnReleasedCall ");
        const size_t closedBefore = countLines(testsupport::readFile(dir_.file("b.times")), "close p");
        if (!placeCall(codec) || !waitForMore(a_, "OnOutgoingEstablished ", outBefore, 20s) ||
            !waitForMore(b_, "OnIncomingEstablished ", inBefore, 20s)) {
            *error = "the call was not established";
            return {};
        }
        const size_t establishedBlock = latestBlockTimes(dir_.file("b.times"), "p").size();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        if (!a_.send("hangup") || !waitForMore(b_, "OnReleasedCall ", releasedBefore, 20s)) {
            *error = "the call did not end";
            return {};
        }
        // B's playback device closes, and its file is complete, once the call is let go.
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (countLines(testsupport::readFile(dir_.file("b.times")), "close p") <= closedBefore) {
            if (std::chrono::steady_clock::now() > until) {
                *error = "B's playback did not close";
                return {};
            }
            std::this_thread::sleep_for(10ms);
        }
        std::vector<int16_t> played;
        if (WavFile::Load(dir_.file("heard.wav"), kCallAudioFormat, &played) != 0) {
            *error = "B's playback file is unreadable";
            return {};
        }
        const std::vector<int64_t> captureTimes = latestBlockTimes(dir_.file("a.times"), "c");
        const std::vector<int64_t> playTimes = latestBlockTimes(dir_.file("b.times"), "p");
        std::vector<double> delays;
        for (int moment : moments) {
            const double ms = delayAt(source_, captureTimes, played, playTimes,
                                      establishedBlock + static_cast<size_t>(moment) * 50);
            if (ms < 0) {
                *error = "no match in A's capture " + std::to_string(moment) + " s into the call";
                return {};
            }
            delays.push_back(ms);
        }
        return delays;
    }

    /// A queues the call; the manager refuses it while the last call to B is still being removed (a pass
    /// of its thread), so it is asked again a moment later.
    bool placeCall(const std::string& codec) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const size_t queued = countLines(a_.log(), "call queued");
            const size_t refused = countLines(a_.log(), "call refused");
            if (!a_.send("call " + bob_ + " " + codec)) {
                return false;
            }
            const auto until = std::chrono::steady_clock::now() + 5s;
            while (countLines(a_.log(), "call queued") == queued && countLines(a_.log(), "call refused") == refused &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(10ms);
            }
            if (countLines(a_.log(), "call queued") > queued) {
                return true;
            }
            std::this_thread::sleep_for(300ms);
        }
        return false;
    }

    void stop() {
        a_.send("quit");
        b_.send("quit");
        a_.waitFor("result ", 10s);
        b_.waitFor("result ", 10s);
    }

private:
    testservers::ProsodyServer server_;
    testsupport::TempDir dir_;
    Phone a_{dir_, "a"};
    Phone b_{dir_, "b"};
    std::vector<int16_t> source_;
    std::string bob_;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? -1 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/// Ten calls of the codec (0 PCMU, 1 Speex), each measured 3 s after its establishment.
void BM_TwoProcessMouthToEar(benchmark::State& state) {
    const std::string codec = state.range(0) == 0 ? "PCMU" : "speex";
    ProcessPair pair;
    if (!pair.start(30)) {
        state.SkipWithError("the servers or the clients did not start");
        return;
    }
    std::vector<double> delays;
    std::vector<double> loads;
    for (auto _ : state) {
        std::string error;
        loads.push_back(loadAverage());
        const std::vector<double> measured = pair.call(codec, 4, {3}, &error);
        if (measured.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        delays.push_back(measured[0]);
        loads.push_back(loadAverage());
        state.SetIterationTime(measured[0] / 1000.0);
        std::fprintf(stderr, "%s call %zu: %.1f ms (load %.1f)\n", codec.c_str(), delays.size(), measured[0],
                     loads.back());
    }
    pair.stop();
    if (!delays.empty()) {
        state.counters["median_ms"] = median(delays);
        state.counters["worst_ms"] = *std::max_element(delays.begin(), delays.end());
        state.counters["best_ms"] = *std::min_element(delays.begin(), delays.end());
        state.counters["load_min"] = *std::min_element(loads.begin(), loads.end());
        state.counters["load_max"] = *std::max_element(loads.begin(), loads.end());
    }
}

/// One PCMU call of five minutes: the delay 3 s after establishment and at the end, and every 30 s between.
void BM_TwoProcessDrift(benchmark::State& state) {
    ProcessPair pair;
    if (!pair.start(320)) {
        state.SkipWithError("the servers or the clients did not start");
        return;
    }
    std::vector<int> moments = {3};
    for (int second = 30; second < 300; second += 30) {
        moments.push_back(second);
    }
    moments.push_back(299);
    for (auto _ : state) {
        std::string error;
        const double loadBefore = loadAverage();
        const std::vector<double> delays = pair.call("PCMU", 300, moments, &error);
        if (delays.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        for (size_t i = 0; i < delays.size(); ++i) {
            std::fprintf(stderr, "%d s: %.1f ms\n", moments[i], delays[i]);
        }
        state.SetIterationTime(delays.back() / 1000.0);
        state.counters["start_ms"] = delays.front();
        state.counters["end_ms"] = delays.back();
        state.counters["drift_ms"] = delays.back() - delays.front();
        state.counters["widest_ms"] =
            *std::max_element(delays.begin(), delays.end()) - *std::min_element(delays.begin(), delays.end());
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = loadAverage();
    }
    pair.stop();
}

}  // namespace

BENCHMARK(BM_TwoProcessMouthToEar)->Arg(0)->Arg(1)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoProcessDrift)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Mouth to ear the way a user meets it: two call-cli processes signed in to a local Prosody, A capturing
// white noise from a file and B playing into one, both with file devices and --device-times, so that each
// block's moment on the machine's monotonic clock is known. A calls B (B answers by itself), and after three
// seconds of established call the last 200 ms B played are found in what A captured by normalised
// cross-correlation; the two moments of the matching samples give the delay.
// - BM_TwoProcessMouthToEar/0 and /1: PCMU and Speex calls (20 each by default), median and worst;
// - BM_TwoProcessDrift: one PCMU call of five minutes, the delay 3 s after establishment against the delay
//   at its end.
// Each figure comes with the load average while it was measured (the machine is shared). The anchor is the
// one-process pair's call of the same codec (BM_MouthToEarCall of CallPairFigures.cpp, linked in): run
// with --benchmark_filter='TwoProcess|MouthToEarCall'.
// Both call-cli processes write an audio trace beside their block times (call-cli --audio-trace), and each
// call is described from it (A's sending path, the wire, B's queue, target, jitter and sheds). Environment:
// CALL_CLI_BENCH_CALLS calls per codec (20 by default); CALL_CLI_LAUNCH_A and _B a command each process is
// started through (e.g. "taskset -c 2 chrt -f 20"); CALL_CLI_BENCH_TRACES a folder the trace files and the
// logs are copied to after each call.
#include "CallCliBenchSupport.h"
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
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using callclitest::Phone;
using callclibench::countLines;
using callclibench::loadAverage;
using callclibench::median;
using callclibench::waitForMore;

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

/// One line of a --device-times file written with --audio-trace: its tag and its numbers (the first is the
/// moment in microseconds).
struct TraceLine {
    char tag;
    std::vector<int64_t> numbers;
};

/// The lines after the last "open <tag>" (the call's device of that direction opening).
std::vector<TraceLine> traceSince(const std::string& path, const std::string& openTag) {
    std::ifstream in(path);
    std::vector<TraceLine> lines;
    for (std::string line; std::getline(in, line);) {
        if (line == "open " + openTag) {
            lines.clear();
        } else if (line.size() > 2 && line[1] == ' ' && line.compare(0, 4, "open") != 0) {
            std::istringstream numbers(line.substr(2));
            TraceLine parsed{line[0], {}};
            for (int64_t number = 0; numbers >> number;) {
                parsed.numbers.push_back(number);
            }
            lines.push_back(std::move(parsed));
        }
    }
    return lines;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5)];
}

/// What the engines did in the call, from both trace files: where the delay at the probe lies.
/// - A's sending path: each packet's send against A's last captured block before it (ms), and the capture
///   queue left behind each packet;
/// - the wire: a packet's queueing at B against its sending at A (ms);
/// - B's player: the blocks queued at the turns of the first second after the establishment, at the turns
///   around the probe, the target and the jitter there, and every shed of the call.
std::string describeCall(const std::string& aTimes, const std::string& bTimes, int64_t probeTime) {
    const std::vector<TraceLine> a = traceSince(aTimes, "c");
    const std::vector<TraceLine> b = traceSince(bTimes, "p");
    std::vector<int64_t> captures;
    std::vector<double> sendPath;
    int64_t backlogMax = 0;
    std::map<int64_t, int64_t> sentAt;
    for (const TraceLine& line : a) {
        if (line.tag == 'c') {
            captures.push_back(line.numbers[0]);
        } else if (line.tag == 's' && line.numbers.size() == 4 && !captures.empty()) {
            sendPath.push_back(static_cast<double>(line.numbers[0] - captures.back()) / 1000.0);
            backlogMax = std::max(backlogMax, line.numbers[3]);
            sentAt[line.numbers[1]] = line.numbers[0];
        }
    }
    int64_t established = -1;
    std::vector<double> wire;
    std::vector<double> startQueued;
    std::vector<double> probeQueued;
    int64_t probeTarget = -1;
    int64_t probeJitter = -1;
    int64_t jitterMax = 0;
    std::ostringstream sheds;
    int shedCount = 0;
    for (const TraceLine& line : b) {
        if (line.tag == 'x') {
            established = line.numbers[0];
        } else if (line.tag == 'q' && line.numbers.size() == 4 && established >= 0) {
            const auto sent = sentAt.find(line.numbers[1]);
            if (sent != sentAt.end()) {
                wire.push_back(static_cast<double>(line.numbers[0] - sent->second) / 1000.0);
            }
        } else if (line.tag == 't' && line.numbers.size() == 5 && established >= 0) {
            const int64_t at = line.numbers[0];
            const double blocks = static_cast<double>(line.numbers[1]) / 320.0;
            if (at - established < 1000000) {
                startQueued.push_back(blocks);
            }
            if (at >= probeTime - 500000 && at <= probeTime + 200000) {
                probeQueued.push_back(blocks);
                probeTarget = line.numbers[2];
                probeJitter = line.numbers[3];
            }
            jitterMax = std::max(jitterMax, line.numbers[3]);
            if (line.numbers[4] > 0 && at <= probeTime) {
                ++shedCount;
                sheds << " " << (at - established) / 1000 << "ms:" << line.numbers[4] << "/" << line.numbers[1];
            }
        }
    }
    char text[512];
    std::snprintf(text, sizeof text,
                  "  send path median %.1f max %.1f ms, backlog max %lld B; wire median %.2f max %.1f ms; "
                  "B queue first second median %.2f max %.2f blocks, at the probe median %.2f max %.2f blocks, "
                  "target %lld B, jitter %.1f ms (max %.1f); %d sheds before the probe:",
                  percentile(sendPath, 0.5), percentile(sendPath, 1), static_cast<long long>(backlogMax),
                  percentile(wire, 0.5), percentile(wire, 1), percentile(startQueued, 0.5),
                  percentile(startQueued, 1), percentile(probeQueued, 0.5), percentile(probeQueued, 1),
                  static_cast<long long>(probeTarget), static_cast<double>(probeJitter) / 1000.0,
                  static_cast<double>(jitterMax) / 1000.0, shedCount);
    return text + sheds.str();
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

/// The command call-cli A or B is started through: CALL_CLI_LAUNCH_A or _B (e.g. "taskset -c 2 chrt -f 20"
/// pins it to core 2 at real-time priority 20); none by default.
std::string launcher(const std::string& end) {
    const char* value = std::getenv(("CALL_CLI_LAUNCH_" + end).c_str());
    return value != nullptr ? value : "";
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
        a_.setLauncher(launcher("A"));
        b_.setLauncher(launcher("B"));
        if (!b_.start(server_, "bob@localhost", "bob-secret", "127.0.0.3", true,
                      " --playback " + dir_.file("heard.wav") + " --device-times " + dir_.file("b.times") +
                          " --audio-trace") ||
            !b_.waitFor("\njid ") ||
            !a_.start(server_, "alice@localhost", "alice-secret", "127.0.0.2", false,
                      " --capture " + dir_.file("source.wav") + " --device-times " + dir_.file("a.times") +
                          " --audio-trace") ||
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
        if (!callclibench::placeCall(a_, bob_, codec) || !waitForMore(a_, "OnOutgoingEstablished ", outBefore, 20s) ||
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
        ++calls_;
        if (const char* keep = std::getenv("CALL_CLI_BENCH_TRACES")) {
            // The files hold every call so far; the copies of the last call hold them up to its end.
            const std::string stem = std::string(keep) + "/" + codec + "-" + std::to_string(calls_);
            testsupport::writeFile(stem + ".a.times", testsupport::readFile(dir_.file("a.times")));
            testsupport::writeFile(stem + ".b.times", testsupport::readFile(dir_.file("b.times")));
            testsupport::writeFile(stem + ".b.log", b_.log());
            testsupport::writeFile(stem + ".a.log", a_.log());
        }
        const size_t probeBlock = establishedBlock + static_cast<size_t>(moments.front()) * 50;
        if (probeBlock < playTimes.size()) {
            std::fprintf(stderr, "%s\n",
                         describeCall(dir_.file("a.times"), dir_.file("b.times"), playTimes[probeBlock]).c_str());
        }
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
    int calls_ = 0;
};

/// The calls of the codec (0 PCMU, 1 Speex), each measured 3 s after its establishment.
void BM_TwoProcessMouthToEar(benchmark::State& state) {
    const std::string codec = state.range(0) == 0 ? "PCMU" : "speex";
    ProcessPair pair;
    if (!pair.start(30)) {
        state.SkipWithError("the servers or the clients did not start");
        return;
    }
    std::vector<double> delays;
    std::vector<double> loads;
    int unmatched = 0;
    for (auto _ : state) {
        std::string error;
        loads.push_back(loadAverage());
        const std::vector<double> measured = pair.call(codec, 4, {3}, &error);
        if (measured.empty() && error.rfind("no match", 0) == 0) {
            // B played too little of A's sound in the 200 ms measured (comfort noise over a stall): the
            // call is counted, not measured.
            ++unmatched;
            std::fprintf(stderr, "%s call: %s (load %.1f)\n", codec.c_str(), error.c_str(), loadAverage());
            continue;
        }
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
        state.counters["unmatched"] = unmatched;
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

int main(int argc, char** argv) {
    const char* calls = std::getenv("CALL_CLI_BENCH_CALLS");
    const int iterations = calls != nullptr && std::atoi(calls) > 0 ? std::atoi(calls) : 20;
    benchmark::RegisterBenchmark("BM_TwoProcessMouthToEar", BM_TwoProcessMouthToEar)
        ->Arg(0)
        ->Arg(1)
        ->Iterations(iterations)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_TwoProcessDrift", BM_TwoProcessDrift)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::fprintf(stderr, "call-cli A through \"%s\", B through \"%s\"\n", launcher("A").c_str(),
                 launcher("B").c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

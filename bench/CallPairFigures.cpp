// Two engines in one process on 127.0.0.2 and .3 with real media on file devices and the real clock:
// - accept to established at both ends, beside one STUN binding round trip between two sockets on the same
//   addresses (the anchor; the engines check once a second, which is the floor);
// - mouth to ear: what A captured against what B played, aligned by cross-correlation, beside the same
//   devices joined by a bare UDP loopback that sends each block as it comes (the anchor).
#include "CallBenchPair.h"

#include "media/XPlayer.h"
#include "media/XRecorder.h"
#include "net/STUNMessage.h"
#include "platform/devices/AudioFormat.h"
#include "platform/devices/FileAudioDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace callbench;

/// The delay from capture to playback in ms: the last 200 ms played are found in what was captured by
/// normalised cross-correlation, and the two moments of the matching samples compared. -1 when too short.
double mouthToEar(CaptureLog& captured, const AudioRecording& played) {
    std::vector<int16_t> source;
    std::vector<int64_t> sourceTimes;
    {
        std::lock_guard<std::mutex> lock(captured.mutex);
        source = captured.samples;
        sourceTimes = captured.blockTimes;
    }
    std::vector<int16_t> sink;
    std::vector<int64_t> sinkTimes;
    for (const AudioRecording::Block& block : played.Blocks()) {
        sink.insert(sink.end(), block.samples.begin(), block.samples.end());
        sinkTimes.push_back(block.microseconds);
    }
    constexpr size_t kProbe = 1600;
    if (sink.size() < kProbe || source.size() < kProbe) {
        return -1;
    }
    const size_t sinkStart = sink.size() - kProbe;
    double energy = 0;
    for (size_t i = 0; i < kProbe; ++i) {
        energy += static_cast<double>(source[i]) * source[i];
    }
    double best = -1e300;
    size_t bestAt = 0;
    for (size_t at = 0; at + kProbe <= source.size(); ++at) {
        if (at > 0) {
            const double gone = source[at - 1];
            const double come = source[at + kProbe - 1];
            energy += come * come - gone * gone;
        }
        double dot = 0;
        for (size_t i = 0; i < kProbe; ++i) {
            dot += static_cast<double>(sink[sinkStart + i]) * source[at + i];
        }
        const double score = dot / std::sqrt(std::max(energy, 1.0));
        if (score > best) {
            best = score;
            bestAt = at;
        }
    }
    const int64_t captureTime = sourceTimes[bestAt / 160] + static_cast<int64_t>(bestAt % 160) * 125;
    const int64_t playTime = sinkTimes[sinkStart / 160] + static_cast<int64_t>(sinkStart % 160) * 125;
    return static_cast<double>(playTime - captureTime) / 1000.0;
}

void BM_AcceptToEstablished(benchmark::State& state) {
    for (auto _ : state) {
        BenchPair pair;
        std::string id;
        const double seconds = pair.call("PCMU", &id);
        if (seconds < 0) {
            state.SkipWithError("the call was not established");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

/// One STUN binding request and its answer between sockets on 127.0.0.2 and .3.
void BM_StunRoundTrip(benchmark::State& state) {
    auto bound = [](const char* address) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        inet_pton(AF_INET, address, &at.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
        socklen_t length = sizeof at;
        getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
        return std::make_pair(fd, at);
    };
    const auto [fdA, atA] = bound("127.0.0.2");
    const auto [fdB, atB] = bound("127.0.0.3");
    char buffer[2048];
    for (auto _ : state) {
        STUNMessage request(STUNMessage::kBindingRequest);
        request.AddUsername("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
        sendto(fdA, request.data, static_cast<size_t>(request.length), 0,
               reinterpret_cast<const sockaddr*>(&atB), sizeof atB);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got =
            recvfrom(fdB, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        STUNMessage answer(STUNMessage::kBindingResponse);
        answer.CopyTransactionId(STUNMessage(ZString(buffer, static_cast<int>(got))));
        answer.AddUsername("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
        sendto(fdB, answer.data, static_cast<size_t>(answer.length), 0,
               reinterpret_cast<const sockaddr*>(&from), length);
        benchmark::DoNotOptimize(recv(fdA, buffer, sizeof buffer, 0));
    }
    close(fdA);
    close(fdB);
}

/// Mouth to ear through an established call of the codec (0 PCMU, 1 Speex), after three seconds of it.
void BM_MouthToEarCall(benchmark::State& state) {
    const char* codec = state.range(0) == 0 ? "PCMU" : "speex";
    for (auto _ : state) {
        BenchPair pair;
        std::string id;
        if (pair.call(codec, &id) < 0) {
            state.SkipWithError("the call was not established");
            return;
        }
        const auto& recording = endMedia(1).devices.Recording();
        recording->WaitForBlocks(recording->BlockCount() + 150, std::chrono::seconds(10));
        const double ms = mouthToEar(pair.captured, *recording);
        state.SetIterationTime(ms / 1000.0);
        state.counters["mouth_to_ear_ms"] = ms;
        state.counters["player_queue_ms"] =
            endMedia(1).media.last.load()->Player()->Player().QueuedBytes() / 16.0;
        state.counters["recorder_queue_ms"] =
            endMedia(0).media.last.load()->Recorder()->Recorder().QueuedBytes() / 16.0;
    }
}

/// The anchor: the same file devices, each captured block sent over a bare UDP loopback as it comes and
/// played as it arrives.
void BM_MouthToEarBareUdp(benchmark::State& state) {
    for (auto _ : state) {
        CaptureLog captured;
        auto recording = std::make_shared<AudioRecording>();
        std::unique_ptr<FileAudioDevice> capture =
            FileAudioDevice::CaptureGenerator([&captured](int16_t* s, int n) { captured.fill(s, n); });
        std::unique_ptr<FileAudioDevice> playback = FileAudioDevice::Playback(recording);
        capture->Open(kCallAudioFormat);
        playback->Open(kCallAudioFormat);
        const int out = socket(AF_INET, SOCK_DGRAM, 0);
        const int in = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(in, reinterpret_cast<sockaddr*>(&at), sizeof at);
        socklen_t length = sizeof at;
        getsockname(in, reinterpret_cast<sockaddr*>(&at), &length);
        std::thread sender([&] {
            int16_t block[160];
            for (int i = 0; i < 200; ++i) {
                capture->Read(block, sizeof block);
                sendto(out, block, sizeof block, 0, reinterpret_cast<sockaddr*>(&at), sizeof at);
            }
        });
        int16_t block[160];
        for (int i = 0; i < 200; ++i) {
            recv(in, block, sizeof block, 0);
            playback->Write(block, sizeof block);
        }
        sender.join();
        const double ms = mouthToEar(captured, *recording);
        state.SetIterationTime(ms / 1000.0);
        state.counters["mouth_to_ear_ms"] = ms;
        capture->Close();
        playback->Close();
        close(out);
        close(in);
    }
}

}  // namespace

BENCHMARK(BM_AcceptToEstablished)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StunRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MouthToEarCall)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MouthToEarBareUdp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Echo return loss enhancement of a PCMU call between the two engines of the call pair: A talks
// (speech-shaped noise), B stays silent and B's microphone hears what B's speaker played 30 ms earlier at
// -6 dB over a faint noise floor. What A plays is the echo left after B's canceller, mu-law coding and the
// network, against the echo B's microphone picked up. Beside it (the anchor) speexdsp's canceller (frame
// 160, filter 800) fed exactly the far end B played and the capture B's microphone gave from the
// establishment on, each capture block with the block played while it was captured; and our canceller
// alone on the same pairs. In the call our canceller gets each played block one block before it plays.
#include "CallBenchPair.h"

#include "media/EchoCanceller.h"
#include "media/SyntheticEcho.h"  // tests/media

#include <benchmark/benchmark.h>
#include <speex/speex_echo.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace callbench;

constexpr int kBlock = 160;
constexpr int64_t kBlockMicroseconds = 20000;
constexpr int64_t kSampleMicroseconds = 125;
constexpr int64_t kEchoDelayMicroseconds = 30000;
constexpr double kEchoGain = 0.5;  // about -6 dB
constexpr double kRoomNoise = 8.0;
/// Blocks of the call after establishment, and the last of them that are measured (the cancellers have
/// settled by then).
constexpr size_t kCallBlocks = 8 * 50;
constexpr size_t kMeasuredBlocks = 4 * 50;
/// About B to A's mouth to ear: the echo B picks up at t reaches A's speaker this much later.
constexpr int64_t kBackToA = 60000;

/// A's voice: the speech-shaped far end of the synthetic echo scene, over and over.
struct Voice {
    std::vector<int16_t> samples = mediatest::makeEchoScene(5, 240, kEchoGain).farEnd;
    size_t at = 0;

    void fill(int16_t* out, int count) {
        for (int i = 0; i < count; ++i) {
            out[i] = samples[at];
            at = (at + 1) % samples.size();
        }
    }
};

/// B's microphone: each sample is what B's playback device played 30 ms before it, at -6 dB, over the
/// noise floor. The moments are those of the devices' 20 ms grids (the first block of each fixes its
/// grid), so the echo path stays put whatever the threads' scheduling: a capture block handed out at t
/// holds the 20 ms before t, a played block handed over at t plays from t on.
struct EchoingMicrophone {
    std::shared_ptr<AudioRecording> played;
    testsupport::NoiseGenerator room{0x9E3779B9u};
    CaptureLog heard;
    int64_t captureStart = -1;
    int64_t playbackStart = -1;
    int64_t produced = 0;

    void fill(int16_t* out, int count) {
        if (captureStart < 0) {
            captureStart = nowMicroseconds() - count * kSampleMicroseconds;
        }
        const std::vector<AudioRecording::Block> last = played->LastBlocks(6);
        if (playbackStart < 0 && !last.empty()) {
            playbackStart = played->Blocks().front().microseconds;
        }
        for (int i = 0; i < count; ++i, ++produced) {
            double echo = 0;
            const int64_t at = captureStart + produced * kSampleMicroseconds - kEchoDelayMicroseconds;
            if (playbackStart >= 0 && at >= playbackStart) {
                const int64_t sample = (at - playbackStart) / kSampleMicroseconds;
                for (const AudioRecording::Block& block : last) {
                    const int64_t index =
                        (block.microseconds - playbackStart + kBlockMicroseconds / 2) / kBlockMicroseconds;
                    if (index == sample / kBlock) {
                        echo = kEchoGain * block.samples[static_cast<size_t>(sample % kBlock)];
                        break;
                    }
                }
            }
            out[i] = testsupport::clipSample(echo + kRoomNoise * room.next());
        }
        heard.keep(out, count);
    }
};

double power(const int16_t* samples, size_t count) {
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return sum;
}

/// Power of the blocks handed over from `from` (microseconds) on, for `blocks` blocks.
double powerOfPlayed(const std::vector<AudioRecording::Block>& played, int64_t from, size_t blocks,
                     size_t* counted) {
    double sum = 0;
    *counted = 0;
    for (const AudioRecording::Block& block : played) {
        if (block.microseconds >= from && *counted < blocks) {
            sum += power(block.samples.data(), block.samples.size());
            ++*counted;
        }
    }
    return sum;
}

/// Capture blocks, each with the far-end block played while it was captured.
struct EchoPairs {
    std::vector<const int16_t*> captured;
    std::vector<const int16_t*> farEnd;
};

/// The pairs from capture block `from` on: for the first the played block handed over last before it,
/// then one after the other (both devices keep the same pace).
EchoPairs pairUp(const CaptureLog& heard, size_t from, const std::vector<AudioRecording::Block>& played) {
    EchoPairs pairs;
    size_t next = 0;
    while (next + 1 < played.size() && played[next + 1].microseconds <= heard.blockTimes[from]) {
        ++next;
    }
    for (size_t k = from; k < heard.blockTimes.size() && next < played.size(); ++k, ++next) {
        pairs.captured.push_back(heard.samples.data() + k * kBlock);
        pairs.farEnd.push_back(played[next].samples.data());
    }
    return pairs;
}

/// ERLE over the last measured blocks of one canceller fed the pairs in order.
template <typename Cancel>
double erleOfPairs(const EchoPairs& pairs, Cancel cancel) {
    double in = 0;
    double out = 0;
    const size_t from = pairs.captured.size() - kMeasuredBlocks;
    int16_t block[kBlock];
    for (size_t k = 0; k < pairs.captured.size(); ++k) {
        std::memcpy(block, pairs.captured[k], sizeof block);
        cancel(pairs.farEnd[k], block);
        if (k >= from) {
            in += power(pairs.captured[k], kBlock);
            out += power(block, kBlock);
        }
    }
    return 10.0 * std::log10((in + 1.0) / (out + 1.0));
}

void BM_CallEchoAtA(benchmark::State& state) {
    for (auto _ : state) {
        BenchPair pair;
        auto voice = std::make_shared<Voice>();
        auto microphone = std::make_shared<EchoingMicrophone>();
        microphone->played = endMedia(1).devices.Recording();
        endMedia(0).devices.SetCaptureGenerator([voice](int16_t* s, int n) { voice->fill(s, n); });
        endMedia(1).devices.SetCaptureGenerator([microphone](int16_t* s, int n) { microphone->fill(s, n); });
        std::string id;
        if (pair.call("PCMU", &id) < 0) {
            state.SkipWithError("the call was not established");
            return;
        }
        const size_t established = microphone->heard.blocks();
        const auto& atA = endMedia(0).devices.Recording();
        while (microphone->heard.blocks() < established + kCallBlocks + 10) {
            if (!atA->WaitForBlocks(atA->BlockCount() + 1, std::chrono::seconds(2))) {
                state.SkipWithError("A's playback stopped");
                return;
            }
        }
        // The engines go, and their devices with them, before the samples are read.
        pair.stop();
        CaptureLog& heard = microphone->heard;
        const size_t last = established + kCallBlocks;
        const size_t first = last - kMeasuredBlocks;
        const double echo = power(heard.samples.data() + first * kBlock, kMeasuredBlocks * kBlock);
        size_t counted = 0;
        const double left =
            powerOfPlayed(atA->Blocks(), heard.blockTimes[first] + kBackToA, kMeasuredBlocks, &counted);
        if (counted < kMeasuredBlocks) {
            state.SkipWithError("A played too little");
            return;
        }
        state.counters["erle_db"] = 10.0 * std::log10((echo + 1.0) / (left + 1.0));

        heard.samples.resize(last * kBlock);
        heard.blockTimes.resize(last);
        const std::vector<AudioRecording::Block> playedAtB = endMedia(1).devices.Recording()->Blocks();
        const EchoPairs pairs = pairUp(heard, established, playedAtB);
        std::unique_ptr<SpeexEchoState, void (*)(SpeexEchoState*)> speex{speex_echo_state_init(kBlock, 800),
                                                                         &speex_echo_state_destroy};
        int rate = 8000;
        speex_echo_ctl(speex.get(), SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
        state.counters["speex_erle_db"] = erleOfPairs(pairs, [&](const int16_t* farEnd, int16_t* block) {
            int16_t out[kBlock];
            speex_echo_cancellation(speex.get(), block, farEnd, out);
            std::memcpy(block, out, sizeof out);
        });
        EchoCanceller ours;
        state.counters["canceller_alone_erle_db"] =
            erleOfPairs(pairs, [&](const int16_t* farEnd, int16_t* block) {
                ours.AddFarEnd(farEnd, kBlock);
                ours.Process(block, kBlock);
            });
        state.SetIterationTime(1);
    }
}

}  // namespace

BENCHMARK(BM_CallEchoAtA)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

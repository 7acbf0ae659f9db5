// The media building blocks side by side with their anchors: the echo canceller on one 20 ms frame and
// its echo return loss enhancement after 5 s of a synthetic echo (speech-shaped noise, 30 ms, -6 dB),
// against speexdsp's echo canceller (frame 160, filter 800) on the same signals; and the encryption of
// 172-, 392- and 812-byte packets against one bare EVP ECB pass over the same bytes.
#include "media/AesContextPair.h"
#include "media/EchoCanceller.h"
#include "media/RTP_Packet.h"
#include "media/SyntheticEcho.h"  // tests/media

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <speex/speex_echo.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kFrame = 160;
constexpr int kSeconds = 5;
constexpr int kDelaySamples = 240;  // 30 ms at 8 kHz
constexpr double kGain = 0.5;       // about -6 dB

const mediatest::EchoScene& scene() {
    static const mediatest::EchoScene made = mediatest::makeEchoScene(kSeconds, kDelaySamples, kGain);
    return made;
}

int framesPerScene() {
    return static_cast<int>(scene().farEnd.size()) / kFrame;
}

// Feeds frame number `frame` of the scene to a canceller, its far end with its capture; the cancelled
// frame lands in block.
template <typename Cancel>
void feedFrame(int frame, Cancel& cancel, int16_t* block) {
    const size_t at = static_cast<size_t>(frame) * kFrame;
    std::memcpy(block, scene().captured.data() + at, kFrame * sizeof(int16_t));
    cancel(scene().farEnd.data() + at, block);
}

// ERLE over the last three seconds of one pass over the scene with a fresh canceller.
template <typename Cancel>
double erleOfOnePass() {
    Cancel cancel;
    std::vector<int16_t> out(scene().captured.size());
    for (int f = 0; f < framesPerScene(); ++f) {
        feedFrame(f, cancel, out.data() + static_cast<size_t>(f) * kFrame);
    }
    return mediatest::erleDb(scene().captured, out, 2 * 8000);
}

// Cancels frame after frame of the scene, starting over at its end, so the filter works on live echo.
template <typename Cancel>
void benchFrames(benchmark::State& state) {
    Cancel cancel;
    std::vector<int16_t> block(kFrame);
    int frame = 0;
    for (auto _ : state) {
        feedFrame(frame, cancel, block.data());
        benchmark::DoNotOptimize(block.data());
        frame = (frame + 1) % framesPerScene();
    }
    state.counters["erle_db"] = erleOfOnePass<Cancel>();
}

struct Ours {
    std::unique_ptr<EchoCanceller> canceller = std::make_unique<EchoCanceller>();
    void operator()(const int16_t* farEnd, int16_t* captured) {
        canceller->AddFarEnd(farEnd, kFrame);
        canceller->Process(captured, kFrame);
    }
};

struct Speex {
    std::unique_ptr<SpeexEchoState, void (*)(SpeexEchoState*)> state{speex_echo_state_init(kFrame, 800),
                                                                     &speex_echo_state_destroy};
    std::vector<int16_t> out = std::vector<int16_t>(kFrame);
    Speex() {
        int rate = 8000;
        speex_echo_ctl(state.get(), SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    }
    void operator()(const int16_t* farEnd, int16_t* captured) {
        speex_echo_cancellation(state.get(), captured, farEnd, out.data());
        std::memcpy(captured, out.data(), kFrame * sizeof(int16_t));
    }
};

void BM_EchoCancellerFrame(benchmark::State& state) {
    benchFrames<Ours>(state);
}

void BM_SpeexEchoFrame(benchmark::State& state) {
    benchFrames<Speex>(state);
}

const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

void BM_EncryptPacket(benchmark::State& state) {
    AesContextPair keys;
    aes_set_key(&keys.aes_enc, kKey, 1);
    aes_set_key(&keys.aes_dec, kKey, 2);
    RTP_Packet packet;
    packet.data[0] = static_cast<char>(0x40);
    packet.SetPayloadLength(static_cast<int>(state.range(0)) - packet.GetHeaderSize());
    for (auto _ : state) {
        benchmark::DoNotOptimize(packet.Encrypt(keys));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_BareEvpEcb(benchmark::State& state) {
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(cipher, EVP_aes_128_ecb(), nullptr, kKey, nullptr);
    EVP_CIPHER_CTX_set_padding(cipher, 0);
    const int n = static_cast<int>(state.range(0));
    std::vector<uint8_t> bytes(static_cast<size_t>(n), 0x5A);
    const int blockBytes = (n - 2) / 16 * 16;
    for (auto _ : state) {
        int written = 0;
        benchmark::DoNotOptimize(
            EVP_EncryptUpdate(cipher, bytes.data() + 2, &written, bytes.data() + 2, blockBytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
    EVP_CIPHER_CTX_free(cipher);
}

}  // namespace

BENCHMARK(BM_EchoCancellerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpeexEchoFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncryptPacket)->Arg(172)->Arg(392)->Arg(812);
BENCHMARK(BM_BareEvpEcb)->Arg(172)->Arg(392)->Arg(812);

BENCHMARK_MAIN();

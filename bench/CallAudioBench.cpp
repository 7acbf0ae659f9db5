// The audio path of a call per 20 ms frame: the echo canceller on the capture, the Speex encoder at the
// call's quality and the Speex decoder with its enhancer, side by side with bare libspeex encoding and
// decoding of the same frames (the anchor). The frames are the synthetic echo scene's capture (speech-shaped
// noise with a 30 ms echo at -6 dB).
#include "media/EchoCanceller.h"
#include "media/SpeexDecoder.h"
#include "media/SpeexEncoder.h"
#include "media/SyntheticEcho.h"  // tests/media

#include <benchmark/benchmark.h>
#include <speex/speex.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kFrame = 160;

const mediatest::EchoScene& scene() {
    static const mediatest::EchoScene made = mediatest::makeEchoScene(5, 240, 0.5);
    return made;
}

int frames() {
    return static_cast<int>(scene().captured.size()) / kFrame;
}

void BM_AudioPathFrame(benchmark::State& state) {
    EchoCanceller canceller;
    SpeexEncoder encoder;
    SpeexDecoder decoder;
    int16_t block[kFrame];
    uint8_t bits[kFrame];
    int16_t played[kFrame];
    int frame = 0;
    for (auto _ : state) {
        const size_t at = static_cast<size_t>(frame) * kFrame;
        canceller.AddFarEnd(scene().farEnd.data() + at, kFrame);
        std::memcpy(block, scene().captured.data() + at, sizeof block);
        canceller.Process(block, kFrame);
        const int bytes = encoder.Encode(block, bits, kFrame);
        benchmark::DoNotOptimize(decoder.Decode(bits, bytes, played));
        benchmark::ClobberMemory();
        frame = (frame + 1) % frames();
    }
}

void BM_SpeexAloneFrame(benchmark::State& state) {
    void* encoder = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_NB));
    void* decoder = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_NB));
    int quality = 4;
    int enhance = 1;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    speex_decoder_ctl(decoder, SPEEX_SET_ENH, &enhance);
    SpeexBits bits;
    speex_bits_init(&bits);
    int16_t block[kFrame];
    char bytes[kFrame];
    int16_t played[kFrame];
    int frame = 0;
    for (auto _ : state) {
        std::memcpy(block, scene().captured.data() + static_cast<size_t>(frame) * kFrame, sizeof block);
        speex_bits_reset(&bits);
        speex_encode_int(encoder, block, &bits);
        const int n = speex_bits_write(&bits, bytes, kFrame);
        speex_bits_read_from(&bits, bytes, n);
        benchmark::DoNotOptimize(speex_decode_int(decoder, &bits, played));
        benchmark::ClobberMemory();
        frame = (frame + 1) % frames();
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    speex_decoder_destroy(decoder);
}

}  // namespace

BENCHMARK(BM_AudioPathFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpeexAloneFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

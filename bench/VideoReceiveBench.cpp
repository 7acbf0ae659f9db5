// One picture of the video receive path (RTP payloads to a 32-bit RGB QImage: reassembly, H.263 parsing and
// decoding, conversion into the reused image) at QCIF and CIF, side by side with bare
// avcodec_send_packet/avcodec_receive_frame over the same coded pictures, whole (no parser, no
// conversion). The 30 pictures of the test pattern are encoded and packetised beforehand.
#include "media/H263Decoder.h"
#include "media/H263Packetizer.h"
#include "media/H263Reassembly.h"
#include "media/VideoSendPipeline.h"
#include "media/Yuv420Image.h"
#include "platform/devices/PatternVideoCapture.h"

#include <benchmark/benchmark.h>

#include <QImage>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Plays a synthetic H.263 stream through the receive path, through the conversion alone and
// through plain libavcodec. stream() builds the pictures once per size by running the send
// pipeline and the packetizer, and keeps each picture both whole and cut into payloads. The
// receive benchmark takes the payloads, the other two take the whole pictures. A coded picture can
// depend on the one before it, so the timed decoding loops play the pictures in order and return
// to the first after the last.
constexpr int kPictures = 30;
using Bytes = std::vector<uint8_t>;

struct Stream {
    std::vector<Bytes> pictures;
    std::vector<std::vector<Bytes>> payloads;  // marker in front, then the payload header and data
};

// Index 0 gives 176x144, index 1 gives 352x288; there are no other slots. An empty picture list
// marks a size not built yet, so the encoding runs on the first call only, before any timed loop.
const Stream& stream(int which) {
    static Stream streams[2];
    Stream& s = streams[which];
    if (s.pictures.empty()) {
        const int width = which == 0 ? 176 : 352;
        const int height = which == 0 ? 144 : 288;
        VideoSendPipeline pipeline(nullptr, std::make_unique<PatternVideoCapture>());
        pipeline.SetUp(0, width, height, 0);
        H263Packetizer packetizer(98, nullptr);
        for (int i = 0; i < kPictures; ++i) {
            const int bytes = pipeline.NextPicture();
            s.pictures.emplace_back(pipeline.Encoded(), pipeline.Encoded() + bytes);
            std::vector<Bytes> cut;
            const H263Packetizer::Send send = [&](const RTP_Packet& packet) {
                Bytes payload(packet.data + 12, packet.data + packet.length);
                // The top bit of the second RTP byte is the marker, kept as 0 or 1 because the
                // 12-byte RTP header is dropped. With payload type 98 that byte is 0x62 without
                // the marker (stored as 0) and 0xE2 with it (stored as 1).
                payload.insert(payload.begin(), static_cast<uint8_t>((packet.data[1] & 0x80) != 0 ? 1 : 0));
                cut.push_back(payload);
            };
            packetizer.WriteBufferL(pipeline.Encoded(), bytes, &send);
            s.payloads.push_back(cut);
        }
    }
    return s;
}

// A second argument of 0 converts each decoded picture, 1 stops after decoding; the difference
// between the two runs is the cost of the conversion.
void BM_VideoReceivePicture(benchmark::State& state) {
    const Stream& s = stream(static_cast<int>(state.range(0)));
    H263Reassembly reassembly(nullptr);
    H263Decoder decoder(nullptr);
    if (decoder.Open() != 0) {
        state.SkipWithError("no H.263 decoder");
        return;
    }
    QImage images[2];
    int next = 0;
    size_t picture = 0;
    int64_t converted = 0;
    for (auto _ : state) {
        for (const Bytes& payload : s.payloads[picture]) {
            if (reassembly.Add(payload.data() + 1, static_cast<int>(payload.size()) - 1, payload[0] != 0) ==
                H263Reassembly::Result::Complete) {
                H263Decoder::Picture decoded;
                // Decode stands first in the chain, so it runs in both variants, and only a
                // picture that was also converted is counted.
                if (decoder.Decode(reassembly.Picture(), reassembly.Length()) > 0 && state.range(1) == 0 &&
                    decoder.LastPicture(&decoded) &&
                    ConvertYuv420(decoded.planes, 0, 0, decoded.width, decoded.height, &images[next])) {
                    benchmark::DoNotOptimize(images[next].constBits());
                    next = 1 - next;
                    ++converted;
                }
                // Cleared whether or not the picture decoded, so the next one starts empty.
                reassembly.Clear();
            }
        }
        picture = (picture + 1) % s.payloads.size();
    }
    state.counters["pictures"] = benchmark::Counter(static_cast<double>(converted));
}
BENCHMARK(BM_VideoReceivePicture)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

// The conversion alone, of one decoded picture, into a reused image.
void BM_ConvertPicture(benchmark::State& state) {
    const Stream& s = stream(static_cast<int>(state.range(0)));
    H263Decoder decoder(nullptr);
    decoder.Open();
    for (int i = 0; i < 2; ++i) {
        Bytes padded = s.pictures[static_cast<size_t>(i)];
        // The 64 zero bytes give the decoder room to read past the end; the length passed below is
        // still that of the coded picture.
        padded.resize(padded.size() + 64, 0);
        decoder.Decode(padded.data(), static_cast<int>(s.pictures[static_cast<size_t>(i)].size()));
    }
    H263Decoder::Picture decoded;
    if (!decoder.LastPicture(&decoded)) {
        state.SkipWithError("no picture decoded");
        return;
    }
    QImage image;
    for (auto _ : state) {
        ConvertYuv420(decoded.planes, 0, 0, decoded.width, decoded.height, &image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ConvertPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BareAvcodecDecode(benchmark::State& state) {
    const Stream& s = stream(static_cast<int>(state.range(0)));
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H263);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("no H.263 decoder");
        return;
    }
    std::vector<Bytes> padded;
    for (const Bytes& picture : s.pictures) {
        padded.push_back(picture);
        padded.back().resize(picture.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    }
    size_t picture = 0;
    for (auto _ : state) {
        // The packet only points at the padded bytes and owns no buffer, so padded must outlive
        // the loop. The size leaves out the padding.
        packet->data = padded[picture].data();
        packet->size = static_cast<int>(s.pictures[picture].size());
        avcodec_send_packet(context, packet);
        while (avcodec_receive_frame(context, frame) == 0) {
            benchmark::DoNotOptimize(frame->data[0]);
        }
        picture = (picture + 1) % padded.size();
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
}
BENCHMARK(BM_BareAvcodecDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// One picture of the video send path (camera frame to RTP packets: conversion into the centred encoder
// picture, H.263 encoding, packetisation) at QCIF and CIF, side by side with bare
// avcodec_send_frame/avcodec_receive_packet over the same encoder pictures, converted beforehand.
// The camera hands out 30 frames of the test pattern drawn beforehand, so drawing is not measured.
#include "media/EncoderPicture.h"
#include "media/H263Packetizer.h"
#include "media/VideoFrameSink.h"
#include "media/VideoSendPipeline.h"
#include "platform/devices/PatternVideoCapture.h"

#include <benchmark/benchmark.h>

#include <QImage>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Times the whole send path and, as its counterpart, libavcodec encoding alone, both starting from
// the same drawn YUY2 frames. ReplayCamera hands the frames to VideoSendPipeline by copying them,
// and each iteration encodes one picture and cuts it into packets that a callback counts. The bare
// benchmark runs the frames through EncoderPicture before its loop, so only the encoder is timed
// there. Both report bytes per picture, but the pipeline's figure counts whole packets with their
// headers, the bare one only coded data.
constexpr int kFrames = 30;

struct Size {
    int width;
    int height;
};

// 160x120 YUY2 becomes QCIF, 320x240 YUY2 becomes CIF: the usual webcam sizes, enlarged and centred.
Size cameraSize(int which) {
    return which == 0 ? Size{160, 120} : Size{320, 240};
}

// Each frame gets a buffer of its own. YUY2 takes two bytes per pixel, so a 160x120 frame is
// 38,400 bytes.
std::vector<std::vector<uint8_t>> drawnFrames(Size size) {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < kFrames; ++i) {
        frames.emplace_back(static_cast<size_t>(VideoFrameBytes(VideoFormat::YUY2, size.width, size.height)));
        PatternVideoCapture::Draw(VideoFormat::YUY2, size.width, size.height, i, frames.back().data());
    }
    return frames;
}

// A camera that copies frames drawn beforehand, one after the other.
class ReplayCamera : public VideoCaptureDevice {
public:
    explicit ReplayCamera(Size size) : size_(size), frames_(drawnFrames(size)) {}
    std::string Describe(int index) override { return index == 0 ? "replay" : ""; }
    bool Open(int index) override { return index == 0; }
    // The requested size is ignored: Width and Height go on reporting the size given to the
    // constructor.
    bool SetFormat(VideoFormat format, int, int) override { return format == VideoFormat::YUY2; }
    int Width() const override { return size_.width; }
    int Height() const override { return size_.height; }
    VideoFormat Format() const override { return VideoFormat::YUY2; }
    // Returns the size of the frame even when it does not fit. A result above capacity therefore
    // means that nothing was copied, though the camera has still moved on to the next frame.
    int Grab(uint8_t* buffer, int capacity, int) override {
        // Calls 0 to 29 give frames 0 to 29, and call 30 starts again at frame 0.
        const auto& frame = frames_[static_cast<size_t>(next_++ % kFrames)];
        const int bytes = static_cast<int>(frame.size());
        if (bytes <= capacity) {
            std::memcpy(buffer, frame.data(), frame.size());
        }
        return bytes;
    }
    void Close() override {}

private:
    Size size_;
    std::vector<std::vector<uint8_t>> frames_;
    int next_ = 0;
};

struct CountingSink : VideoFrameSink {
    int pictures = 0;
    void OnLocalPicture(const QImage& picture) override { pictures += picture.isNull() ? 0 : 1; }
};

// Arguments: camera size (0 QCIF, 1 CIF), preview to a sink (0 no, 1 yes).
void BM_VideoSendPicture(benchmark::State& state) {
    const Size size = cameraSize(static_cast<int>(state.range(0)));
    VideoSendPipeline pipeline(nullptr, std::make_unique<ReplayCamera>(size));
    CountingSink sink;
    if (state.range(1) != 0) {
        pipeline.SetFrameSink(&sink);
    }
    if (pipeline.SetUp(0, size.width, size.height, 0).reason != 0) {
        state.SkipWithError("set-up failed");
        return;
    }
    H263Packetizer packetizer(98, nullptr);
    int64_t packets = 0;
    int64_t bytes = 0;
    // Runs once per packet inside the timed loop, so it does no more than count.
    const H263Packetizer::Send send = [&](const RTP_Packet& packet) {
        ++packets;
        bytes += packet.length;
        benchmark::DoNotOptimize(packet.data);
    };
    for (auto _ : state) {
        const int encoded = pipeline.NextPicture();
        packetizer.WriteBufferL(pipeline.Encoded(), encoded, &send);
    }
    // One iteration is one picture, so dividing by the iterations gives the average: 300 packets
    // in 100 iterations would be 3 per picture.
    state.counters["packets_per_picture"] =
        benchmark::Counter(static_cast<double>(packets) / state.iterations());
    state.counters["bytes_per_picture"] = benchmark::Counter(static_cast<double>(bytes) / state.iterations());
}
BENCHMARK(BM_VideoSendPicture)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);

// The anchor: the same encoder settings on the same pictures, converted beforehand.
void BM_BareAvcodecEncode(benchmark::State& state) {
    const Size size = cameraSize(static_cast<int>(state.range(0)));
    std::vector<std::vector<uint8_t>> pictures;
    int width = 0;
    int height = 0;
    for (const auto& frame : drawnFrames(size)) {
        EncoderPicture picture(size.width, size.height);
        picture.Convert(VideoFormat::YUY2, frame.data(), static_cast<int>(frame.size()));
        pictures.emplace_back(picture.Data(), picture.Data() + picture.Bytes());
        // The encoder needs the size of the converted picture, not the camera's: 160x120 frames
        // become 176x144 pictures.
        width = picture.Width();
        height = picture.Height();
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("h263");
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // One tick is a tenth of a second and pts rises by one per picture, which makes ten pictures a
    // second.
    context->time_base = AVRational{1, 10};
    context->framerate = AVRational{10, 1};
    context->width = width;
    context->height = height;
    context->coded_width = width;
    context->coded_height = height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // Equal limits together with the QSCALE flag hold the quantiser at 8, so picture size follows
    // content and not a bit rate. Quality is given in lambda units, FF_QP2LAMBDA (118) per
    // quantiser step: 8 * 118 = 944.
    context->qmin = 8;
    context->qmax = 8;
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = FF_QP2LAMBDA * 8;
    context->gop_size = 10;
    // A private option of the encoder, hence priv_data; it has to be set before avcodec_open2.
    av_opt_set_int(context->priv_data, "ps", 720, 0);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("encoder did not open");
        avcodec_free_context(&context);
        return;
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    frame->linesize[0] = width;
    frame->linesize[1] = width / 2;
    frame->linesize[2] = width / 2;
    int64_t pts = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        uint8_t* yuv = pictures[static_cast<size_t>(pts % kFrames)].data();
        // The three planes lie back to back without row padding, each chroma plane a quarter of
        // the luma size. For 176x144 luma takes 25,344 bytes, so U starts at 25,344 and V at
        // 25,344 * 5 / 4 = 31,680.
        frame->data[0] = yuv;
        frame->data[1] = yuv + width * height;
        frame->data[2] = yuv + width * height * 5 / 4;
        frame->quality = FF_QP2LAMBDA * 8;
        frame->pts = pts++;
        avcodec_send_frame(context, frame);
        // Takes out whatever packets are ready; a nonzero result ends the loop, normally because
        // the encoder wants the next frame.
        while (avcodec_receive_packet(context, packet) == 0) {
            bytes += packet->size;
            av_packet_unref(packet);
        }
    }
    state.counters["bytes_per_picture"] = benchmark::Counter(static_cast<double>(bytes) / state.iterations());
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
}
BENCHMARK(BM_BareAvcodecEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

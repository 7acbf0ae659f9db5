/*
 * Compresses raw 4:2:0 pictures to H.263 through libavcodec, one call per picture. Open allocates
 * the codec objects, sets the parameters before avcodec_open2 reads them, and describes the
 * frame's layout once. Encode then only swaps in plane pointers, so each picture must have exactly
 * the size given to Open. The timestamp counter ties the calls together: it rises by one per
 * picture submitted and restarts at 0 with each Open.
 */
#include "H263Encoder.h"

#include "net/ZLogger.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

H263Encoder::H263Encoder(ZConnection* connection) : connection_(connection) {}

H263Encoder::~H263Encoder() {
    release();
}

void H263Encoder::release() {
    av_packet_free(&packet_);
    // The frame holds no buffer references, only pointers to the caller's planes, so freeing it
    // leaves the caller's picture alone.
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
    opened_ = false;
    pts_ = 0;
}

int H263Encoder::Open(int videoCodec, int width, int height) {
    // Runs before any check, so a failed reopen leaves the encoder closed instead of running on
    // its old settings.
    release();
    if (videoCodec != kCodecH263) {
        ZLog(connection_, "XVideoRecorder::Main() Unknown encoder type!\n");
        return -2;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("h263");
    if (codec == nullptr) {
        ZLog(connection_, "XVideoRecorder::Main() avcodec_find_encoder_by_name() failed\n");
        return -1;
    }
    context_ = avcodec_alloc_context3(codec);
    if (context_ == nullptr) {
        ZLog(connection_, "XVideoRecorder::Main() avcodec_alloc_context() failed\n");
        return -3;
    }
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (frame_ == nullptr || packet_ == nullptr) {
        ZLog(connection_, "XVideoRecorder::Main() avcodec_alloc_frame() failed\n");
        release();
        return -4;
    }
    context_->time_base = AVRational{1, 10};
    context_->framerate = AVRational{10, 1};
    context_->width = width;
    context_->height = height;
    context_->coded_width = width;
    context_->coded_height = height;
    context_->pix_fmt = AV_PIX_FMT_YUV420P;
    // Equal limits pin the quantiser. The flag below selects constant-quality mode, whose
    // global_quality is counted in lambda units, hence the FF_QP2LAMBDA factor.
    context_->qmin = kQuantiser;
    context_->qmax = kQuantiser;
    context_->flags |= AV_CODEC_FLAG_QSCALE;
    context_->global_quality = FF_QP2LAMBDA * kQuantiser;
    context_->gop_size = kGroupOfPictures;
    // Without B-frames no picture has to wait for a later one.
    context_->max_b_frames = 0;
    av_opt_set_int(context_->priv_data, "ps", kPayloadSize, 0);
    const int rc = avcodec_open2(context_, codec, nullptr);
    if (rc < 0) {
        ZLog(connection_, "XVideoRecorder::Main() avcodec_open() failed, rc = %d\n", rc);
        release();
        return -5;
    }
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width;
    frame_->height = height;
    // The strides equal the plane widths: rows must be packed without padding and the width must
    // be even.
    frame_->linesize[0] = width;
    frame_->linesize[1] = width / 2;
    frame_->linesize[2] = width / 2;
    opened_ = true;
    return 0;
}

int H263Encoder::Encode(const uint8_t* yuv420, uint8_t* out, int capacity) {
    if (!IsOpen() || yuv420 == nullptr || out == nullptr) {
        return -1;
    }
    // The planes lie back to back: at 176x144, U starts at byte 25344 and V at 31680.
    const int lumaBytes = context_->width * context_->height;
    // The planes point into the caller's picture; the encoder only reads them (it copies what it keeps).
    auto* planes = const_cast<uint8_t*>(yuv420);
    frame_->data[0] = planes;
    frame_->data[1] = planes + lumaBytes;
    frame_->data[2] = planes + lumaBytes + lumaBytes / 4;
    frame_->quality = context_->global_quality;
    frame_->pts = pts_++;
    if (avcodec_send_frame(context_, frame_) < 0) {
        return -1;
    }
    int written = 0;
    for (;;) {
        const int rc = avcodec_receive_packet(context_, packet_);
        // The normal way out: the encoder has no more output until it gets another picture.
        if (rc == AVERROR(EAGAIN)) {
            break;
        }
        if (rc < 0) {
            return -1;
        }
        const int size = packet_->size;
        // Decided before the packet is released, so that a packet too large for the remaining room
        // is still unreferenced before the failure returns. Bytes of earlier packets may already
        // be in out by then.
        const bool fits = size <= capacity - written;
        if (fits) {
            std::memcpy(out + written, packet_->data, static_cast<size_t>(size));
            written += size;
        }
        av_packet_unref(packet_);
        if (!fits) {
            return -1;
        }
    }
    return written;
}

/*
 * Feeds an H.263 byte stream through libavcodec's parser and decoder and keeps the newest picture.
 * Open builds the context, frames, packet and parser, and a failure leaves none of them allocated;
 * the parser comes last, so its pointer doubles as the sign that everything is ready. Decode
 * receives into one frame and moves each result into a second, which LastPicture and MissingPlane
 * inspect. LastPicture hands out pointers into that frame, not a copy, so reopening or destroying
 * the decoder ends their life too.
 */
#include "H263Decoder.h"

#include "net/ZLogger.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

H263Decoder::H263Decoder(ZConnection* connection) : connection_(connection) {}

H263Decoder::~H263Decoder() {
    release();
}

// Works from any half-built state, since the libavcodec free functions accept null and clear the
// pointer they are given. av_parser_close takes its pointer by value, so parser_ is cleared by
// hand; otherwise IsOpen would stay true.
void H263Decoder::release() {
    if (parser_ != nullptr) {
        av_parser_close(parser_);
        parser_ = nullptr;
    }
    av_packet_free(&packet_);
    av_frame_free(&received_);
    av_frame_free(&picture_);
    avcodec_free_context(&context_);
}

int H263Decoder::Open() {
    release();
    const AVCodec* codec = avcodec_find_decoder_by_name("h263");
    if (codec == nullptr) {
        ZLog(connection_, "XVideoPlayer::Main() avcodec_find_decoder_by_name() failed\n");
        return -1;
    }
    context_ = avcodec_alloc_context3(codec);
    if (context_ == nullptr) {
        ZLog(connection_, "XVideoPlayer::Main() avcodec_alloc_context() failed\n");
        return -3;
    }
    picture_ = av_frame_alloc();
    received_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (picture_ == nullptr || received_ == nullptr || packet_ == nullptr) {
        ZLog(connection_, "XVideoPlayer::Main() avcodec_alloc_frame() failed\n");
        release();
        return -4;
    }
    context_->workaround_bugs = FF_BUG_AUTODETECT;
    context_->error_concealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;
    // The size is left open here; the decoder takes it from the picture headers in the stream.
    context_->width = 0;
    context_->height = 0;
    context_->pix_fmt = AV_PIX_FMT_YUV420P;
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        ZLog(connection_, "XVideoPlayer::Main() avcodec_open() failed\n");
        release();
        return -5;
    }
    parser_ = av_parser_init(AV_CODEC_ID_H263);
    if (parser_ == nullptr) {
        ZLog(connection_, "XVideoPlayer::Main() avcodec_open() failed\n");
        release();
        return -5;
    }
    return 0;
}

int H263Decoder::Decode(const uint8_t* bytes, int length) {
    if (!IsOpen() || bytes == nullptr) {
        return 0;
    }
    int produced = 0;
    int consumed = 0;
    while (consumed < length) {
        uint8_t* coded = nullptr;
        int codedLength = 0;
        const int used = av_parser_parse2(parser_, context_, &coded, &codedLength, bytes + consumed,
                                          length - consumed, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        // A negative result must not be added to consumed, as that would move the read position
        // backwards.
        if (used < 0) {
            break;
        }
        consumed += used;
        if (codedLength > 0) {
            // Not reference-counted: the decoder copies the bytes into a padded buffer of its own.
            packet_->data = coded;
            packet_->size = codedLength;
            const int sent = avcodec_send_packet(context_, packet_);
            // The packet only borrowed the parser's bytes, so it must not keep pointing at them
            // after this turn.
            packet_->data = nullptr;
            packet_->size = 0;
            ZLog(connection_, "XVideoPlayer:DecodeH263Frame() fromLen = %d, processed = %d\n", length,
                 sent < 0 ? sent : codedLength);
            // avcodec_receive_frame clears its target frame even when it has nothing to deliver.
            // Receiving straight into picture_ would therefore lose the last good picture on the
            // call that ends this loop.
            while (avcodec_receive_frame(context_, received_) == 0) {
                // av_frame_move_ref overwrites its destination without releasing it, so the older
                // picture's buffers would leak without this step. The move leaves received_ blank
                // for the next turn.
                av_frame_unref(picture_);
                av_frame_move_ref(picture_, received_);
                ++produced;
            }
        } else if (used == 0) {
            // Nothing consumed and nothing produced: another turn would see the same input and
            // loop forever.
            break;
        }
    }
    return produced;
}

namespace {

/// True when the plane's buffer holds rows rows of rowBytes bytes at the plane's stride.
bool planeHolds(const AVFrame* frame, int plane, int rowBytes, int rows) {
    const uint8_t* data = frame->data[plane];
    const int stride = frame->linesize[plane];
    AVBufferRef* buffer = av_frame_get_plane_buffer(const_cast<AVFrame*>(frame), plane);
    // The stride test also turns away negative strides, which would become huge values in the
    // size_t casts below.
    if (data == nullptr || buffer == nullptr || stride < rowBytes || data < buffer->data) {
        return false;
    }
    const auto offset = static_cast<size_t>(data - buffer->data);
    // The last row needs only its own bytes, not a full stride: 176x144 at stride 192 needs 192 *
    // 143 + 176 = 27632.
    const size_t needed =
        static_cast<size_t>(stride) * static_cast<size_t>(rows - 1) + static_cast<size_t>(rowBytes);
    // Testing the offset first keeps the subtraction from wrapping around.
    return offset <= buffer->size && needed <= buffer->size - offset;
}

}  // namespace

bool H263Decoder::LastPicture(Picture* picture) const {
    if (picture_ == nullptr || picture == nullptr) {
        return false;
    }
    const int width = picture_->width;
    const int height = picture_->height;
    // The YUVJ variant has the same plane layout and differs only in the range of its sample
    // values.
    const bool planar420 = picture_->format == AV_PIX_FMT_YUV420P || picture_->format == AV_PIX_FMT_YUVJ420P;
    // The conversion reads both chroma planes with one stride.
    if (!planar420 || width <= 0 || height <= 0 || picture_->linesize[1] != picture_->linesize[2]) {
        return false;
    }
    // Chroma sides round up, so a luma width of 175 needs 88 chroma bytes per row.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    if (!planeHolds(picture_, 0, width, height) || !planeHolds(picture_, 1, chromaWidth, chromaHeight) ||
        !planeHolds(picture_, 2, chromaWidth, chromaHeight)) {
        return false;
    }
    picture->planes.luma = picture_->data[0];
    picture->planes.blueDifference = picture_->data[1];
    picture->planes.redDifference = picture_->data[2];
    picture->planes.lumaStride = picture_->linesize[0];
    picture->planes.chromaStride = picture_->linesize[1];
    picture->width = width;
    picture->height = height;
    return true;
}

int H263Decoder::MissingPlane() const {
    for (int plane = 0; plane < 3; ++plane) {
        // Without a frame, or with one that holds no picture yet, the answer is 0, the first plane
        // tested.
        if (picture_ == nullptr || picture_->data[plane] == nullptr) {
            return plane;
        }
    }
    return -1;
}

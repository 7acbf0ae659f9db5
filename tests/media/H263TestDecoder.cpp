/*
 * Wraps libavcodec so that tests can turn H.263 bytes back into planes. Rebuild joins RTP payloads
 * into one picture, which Decode can then take. The context, packet and frame are allocated once
 * and reused from call to call.
 */
#include "H263TestDecoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

H263TestDecoder::H263TestDecoder() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H263);
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    // A failed open frees the context and sets it to null, which makes each later Decode return
    // false.
    if (context_ != nullptr && avcodec_open2(context_, codec, nullptr) < 0) {
        avcodec_free_context(&context_);
    }
}

H263TestDecoder::~H263TestDecoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

bool H263TestDecoder::Decode(const uint8_t* bytes, int length, Picture* out) {
    if (context_ == nullptr || av_new_packet(packet_, length) < 0) {
        return false;
    }
    // The copy goes into a packet buffer that av_new_packet allocated with the padding the decoder
    // may read beyond the data.
    std::memcpy(packet_->data, bytes, static_cast<size_t>(length));
    const int sent = avcodec_send_packet(context_, packet_);
    av_packet_unref(packet_);
    if (sent < 0 || avcodec_receive_frame(context_, frame_) < 0) {
        return false;
    }
    out->width = frame_->width;
    out->height = frame_->height;
    auto copyPlane = [this](int plane, int width, int height, std::vector<uint8_t>* to) {
        to->resize(static_cast<size_t>(width * height));
        for (int y = 0; y < height; ++y) {
            // Goes row by row because a decoded row may be padded: linesize can exceed the width.
            std::memcpy(to->data() + y * width, frame_->data[plane] + y * frame_->linesize[plane],
                        static_cast<size_t>(width));
        }
    };
    copyPlane(0, out->width, out->height, &out->luma);
    // Colour planes have half the size each way: 88x72 for a 176x144 picture.
    copyPlane(1, out->width / 2, out->height / 2, &out->blueDifference);
    copyPlane(2, out->width / 2, out->height / 2, &out->redDifference);
    av_frame_unref(frame_);
    return true;
}

std::vector<uint8_t> H263TestDecoder::Rebuild(const std::vector<std::vector<uint8_t>>& payloads) {
    std::vector<uint8_t> picture;
    for (const auto& payload : payloads) {
        // Too short for the payload header skipped below.
        if (payload.size() < 2) {
            continue;
        }
        if ((payload[0] & 0x04) != 0) {
            picture.push_back(0);
            picture.push_back(0);
        }
        picture.insert(picture.end(), payload.begin() + 2, payload.end());
    }
    return picture;
}

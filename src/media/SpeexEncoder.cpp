/*
 * Turns one block of 16-bit samples at a time into a Speex frame. As the bit buffer is made only
 * once the encoder state exists, Encode needs to check state_ alone.
 */
#include "SpeexEncoder.h"

#include <speex/speex.h>

#include <algorithm>

struct SpeexEncoder::Bits {
    SpeexBits bits;
    char buffer[kBitBufferBytes];
};

SpeexEncoder::SpeexEncoder(int quality) : quality_(quality) {
    state_ = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_NB));
    if (state_ == nullptr) {
        return;
    }
    speex_encoder_ctl(state_, SPEEX_SET_QUALITY, &quality_);
    speex_encoder_ctl(state_, SPEEX_GET_FRAME_SIZE, &frameSize_);
    bits_ = std::make_unique<Bits>();
    speex_bits_init_buffer(&bits_->bits, bits_->buffer, kBitBufferBytes);
}

SpeexEncoder::~SpeexEncoder() {
    if (bits_ != nullptr) {
        speex_bits_destroy(&bits_->bits);
    }
    if (state_ != nullptr) {
        speex_encoder_destroy(state_);
    }
}

int SpeexEncoder::Encode(const int16_t* samples, uint8_t* out, int capacity) {
    if (state_ == nullptr || samples == nullptr || out == nullptr || capacity <= 0) {
        return 0;
    }
    // Without the reset, the bits of the previous frame would stay in front of the new ones.
    speex_bits_reset(&bits_->bits);
    // The encoder takes a non-const buffer; it does not write to it.
    speex_encode_int(state_, const_cast<int16_t*>(samples), &bits_->bits);
    // The smaller limit wins: capacity 100 allows 100 bytes, capacity 500 allows frameSize_, 160.
    // A frame longer than the limit is cut off.
    return speex_bits_write(&bits_->bits, reinterpret_cast<char*>(out), std::min(capacity, frameSize_));
}

/*
 * Turns one Speex frame at a time into 16-bit samples. The constructor makes the bit buffer only
 * after the decoder state, so a non-null state_ implies a usable bits_, which Decode relies on.
 */
#include "SpeexDecoder.h"

#include <speex/speex.h>

#include <algorithm>

// Speex works directly in this buffer, so it must live as long as the SpeexBits beside it.
struct SpeexDecoder::Bits {
    SpeexBits bits;
    char buffer[kBitBufferBytes];
};

SpeexDecoder::SpeexDecoder() {
    state_ = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_NB));
    if (state_ == nullptr) {
        return;
    }
    int enhance = 1;
    speex_decoder_ctl(state_, SPEEX_SET_ENH, &enhance);
    bits_ = std::make_unique<Bits>();
    speex_bits_init_buffer(&bits_->bits, bits_->buffer, kBitBufferBytes);
}

SpeexDecoder::~SpeexDecoder() {
    if (bits_ != nullptr) {
        speex_bits_destroy(&bits_->bits);
    }
    if (state_ != nullptr) {
        speex_decoder_destroy(state_);
    }
}

bool SpeexDecoder::Decode(const uint8_t* frame, int bytes, int16_t* samples) {
    if (samples == nullptr) {
        return false;
    }
    // Zeroed before the remaining checks, so a rejected frame plays as silence and not as old
    // samples.
    std::fill(samples, samples + kFrameSamples, 0);
    if (state_ == nullptr || frame == nullptr || bytes <= 0 || bytes > kBitBufferBytes) {
        return false;
    }
    speex_bits_read_from(&bits_->bits, reinterpret_cast<const char*>(frame), bytes);
    return speex_decode_int(state_, &bits_->bits, samples) == 0;
}

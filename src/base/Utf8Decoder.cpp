#include "Utf8Decoder.h"

#include "AsciiRun.h"
#include "InputStream.h"
#include "Utf8.h"

#include <algorithm>
#include <cstring>

namespace quorvalen {

Utf8Decoder::Utf8Decoder() : bytes_(new unsigned char[kBlockSize + kTailRoom]) {}

Utf8Decoder::~Utf8Decoder() = default;

void Utf8Decoder::reset(InputStream* source) {
    source_ = source;
    position_ = 0;
    size_ = 0;
    heldUnit_ = 0;
    holding_ = false;
}

int Utf8Decoder::decode(char16_t* out, int first, int room) {
    if (source_ == nullptr) {
        return -1;
    }
    if (room <= 0) {
        return 0;
    }
    char16_t* dst = out + first;
    char16_t* const stop = dst + room;
    if (holding_) {
        *dst++ = heldUnit_;
        holding_ = false;
    }
    bool final = false;
    for (;;) {
        const unsigned char* bytes = bytes_.get();
        while (dst < stop && position_ < size_) {
            // Stanzas and list files are mostly ASCII: widen runs of it without the general decoder.
            const size_t run = widenAsciiRun(
                bytes + position_,
                std::min(static_cast<size_t>(stop - dst), static_cast<size_t>(size_ - position_)), dst);
            dst += run;
            position_ += static_cast<int>(run);
            if (dst == stop || position_ == size_) {
                break;
            }
            Utf8Char c = utf8DecodeChar(bytes + position_, static_cast<size_t>(size_ - position_), final);
            if (c.consumed == 0) {
                break;  // a sequence cut by the end of the block
            }
            position_ += c.consumed;
            *dst++ = c.units[0];
            if (c.count == 2) {
                if (dst < stop) {
                    *dst++ = c.units[1];
                } else {
                    heldUnit_ = c.units[1];
                    holding_ = true;
                }
            }
        }
        const int written = static_cast<int>(dst - (out + first));
        if (written > 0 || final) {
            return written > 0 ? written : -1;
        }
        // Nothing decodable is buffered: keep the cut tail in front and read the next block behind it.
        const int tail = size_ - position_;
        std::memmove(bytes_.get(), bytes_.get() + position_, static_cast<size_t>(tail));
        position_ = 0;
        size_ = tail;
        int n = source_->read(reinterpret_cast<char*>(bytes_.get()), tail, kBlockSize);
        if (n <= 0) {
            if (tail == 0) {
                return -1;
            }
            final = true;  // decode the unfinished tail as ill-formed, then report the end next time
        } else {
            size_ += n;
        }
    }
}

}  // namespace quorvalen

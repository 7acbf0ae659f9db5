// Takes arbitrary bytes as the H.263 payloads of a video call's RTP packets, the way the video receive
// thread handles them: rebuilding pictures from the payloads, decoding each rebuilt picture, and converting
// the decoded picture to RGB at the size the decoder gives it (its first and last rows, where planes too
// small for that size would be read past). The input is a run of packets, each a 16-bit big-endian word
// (top bit the marker bit, the rest the payload length, cut to what is left) and its payload. Aborts when
// a rebuilt picture leaves the reassembly buffer, or converted rows are not the picture's width.
#include "media/H263Decoder.h"
#include "media/H263Reassembly.h"
#include "media/Yuv420Image.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kEdgeRows = 16;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

/// Converts the first and the last rows of the picture, whole width: where planes that do not hold the
/// picture would be read past (converting every row of a 16CIF picture would cost most of an input's time).
void convertEdges(const H263Decoder::Picture& picture) {
    static QImage image;
    const int rows = std::min(picture.height, kEdgeRows);
    for (const int top : {0, picture.height - rows}) {
        require(ConvertYuv420(picture.planes, 0, top, picture.width, rows, &image),
                "a picture's rows convert");
        require(image.width() == picture.width && image.height() == rows,
                "the rows keep the picture's width");
    }
}

/// The decoder for one input, opened when its first picture is complete. Opening one costs more than most
/// inputs (its allocations), and about half of the inputs never complete a picture: a decoder that has been
/// given no bytes is as good as new, so it waits for the next input that needs one. A decoder that has
/// decoded is dropped with its input, so every input starts from a new decoder's state.
class DecoderForInput {
public:
    DecoderForInput() = default;
    DecoderForInput(const DecoderForInput&) = delete;
    DecoderForInput& operator=(const DecoderForInput&) = delete;

    H263Decoder& get() {
        if (decoder_ == nullptr) {
            decoder_ = unused_ != nullptr ? std::move(unused_) : opened();
        }
        return *decoder_;
    }

private:
    static std::unique_ptr<H263Decoder> opened() {
        auto decoder = std::make_unique<H263Decoder>(nullptr);
        require(decoder->Open() == 0, "the decoder opens");
        return decoder;
    }

    std::unique_ptr<H263Decoder> decoder_;
    static inline std::unique_ptr<H263Decoder> unused_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The decoder's complaints about broken pictures are expected here, millions of times.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    // The reassembly buffer is reused (cleared, it is as good as new).
    static H263Reassembly reassembly(nullptr);
    reassembly.Clear();
    DecoderForInput decoder;
    size_t at = 0;
    while (at + 2 <= size) {
        const bool marker = (data[at] & 0x80) != 0;
        size_t length = (static_cast<size_t>(data[at] & 0x7F) << 8) | data[at + 1];
        at += 2;
        if (length > size - at) {
            length = size - at;
        }
        if (reassembly.Add(data + at, static_cast<int>(length), marker) == H263Reassembly::Result::Complete) {
            require(reassembly.Length() >= 0 && reassembly.Length() <= H263Reassembly::kCapacity,
                    "a picture fits the reassembly buffer");
            if (decoder.get().Decode(reassembly.Picture(), reassembly.Length()) > 0) {
                H263Decoder::Picture picture;
                if (decoder.get().LastPicture(&picture)) {
                    convertEdges(picture);
                }
            }
            reassembly.Clear();
        }
        at += length;
    }
    return 0;
}

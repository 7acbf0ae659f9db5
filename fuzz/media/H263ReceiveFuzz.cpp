// Takes arbitrary bytes as the H.263 payloads of a video call's RTP packets, the way the video receive
// thread handles them: rebuilding pictures from the payloads, decoding each rebuilt picture, and converting
// the decoded picture to RGB. The input is a run of packets, each a 16-bit big-endian word (top bit the
// marker bit, the rest the payload length, cut to what is left) and its payload. Aborts when a rebuilt
// picture leaves the reassembly buffer, or a converted picture is not the size the decoder gave it.
#include "media/H263Decoder.h"
#include "media/H263Reassembly.h"
#include "media/Yuv420Image.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The decoder's complaints about broken pictures are expected here, millions of times.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    H263Reassembly reassembly(nullptr);
    H263Decoder decoder(nullptr);
    require(decoder.Open() == 0, "the decoder opens");
    QImage image;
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
            if (decoder.Decode(reassembly.Picture(), reassembly.Length()) > 0) {
                H263Decoder::Picture picture;
                if (decoder.LastPicture(&picture)) {
                    require(ConvertYuv420(picture.planes, 0, 0, picture.width, picture.height, &image),
                            "a whole picture converts");
                    require(image.width() == picture.width && image.height() == picture.height,
                            "the picture keeps its own size");
                }
            }
            reassembly.Clear();
        }
        at += length;
    }
    return 0;
}

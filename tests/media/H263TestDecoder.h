#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

/// An independent decoder for the tests: libavcodec's H.263 decoder, given whole pictures (or the
/// pictures rebuilt from RTP packets), gives back the luma plane of each decoded picture.
class H263TestDecoder {
public:
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> luma;  ///< width x height, no padding
        std::vector<uint8_t> blueDifference;
        std::vector<uint8_t> redDifference;
        uint8_t LumaAt(int x, int y) const { return luma[static_cast<size_t>(y * width + x)]; }
    };

    H263TestDecoder();
    ~H263TestDecoder();
    H263TestDecoder(const H263TestDecoder&) = delete;
    H263TestDecoder& operator=(const H263TestDecoder&) = delete;

    /// Decodes one picture; false when the decoder gave none.
    bool Decode(const uint8_t* bytes, int length, Picture* out);

    /// Rebuilds the picture of RFC 4629 payloads (each starting with the 2-byte payload header): the
    /// start code's two zero bytes where P = 1, then the data.
    static std::vector<uint8_t> Rebuild(const std::vector<std::vector<uint8_t>>& payloads);

private:
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

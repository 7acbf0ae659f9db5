#pragma once

#include "Yuv420Image.h"

#include <cstdint>

class ZConnection;
struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;

/// The video call's H.263 decoder on libavcodec: the H.263 parser cuts the bytes it is given into coded
/// pictures and the decoder turns them into planar YUV 4:2:0, detecting the sender's encoder bugs by itself
/// and concealing lost slices by guessed motion vectors and deblocking.
///
/// The parser finds a picture's end at the next picture's start code, so it holds a picture back until
/// the following one arrives: a picture comes out one `Decode` call after its bytes went in.
///
/// `Open` returns the engine's codes for the reason NoDecoderAvailable (9) and writes the matching log
/// line: -1 no "h263" decoder, -3 no codec context, -4 no picture, -5 the decoder does not open.
///
/// Ownership: owns the codec context, parser, pictures and packet. Thread: one thread at a time (the video
/// receive thread).
class H263Decoder {
public:
    explicit H263Decoder(ZConnection* connection);
    ~H263Decoder();
    H263Decoder(const H263Decoder&) = delete;
    H263Decoder& operator=(const H263Decoder&) = delete;

    int Open();
    bool IsOpen() const { return parser_ != nullptr; }

    /// Parses and decodes length bytes (which the caller pads with 64 readable bytes behind them, as the
    /// parser may read ahead): the number of pictures the decoder produced; the last one is then in
    /// `Planes`, `Width` and `Height`.
    int Decode(const uint8_t* bytes, int length);

    /// The size the decoder reports for its stream; 0 before the first picture.
    int Width() const;
    int Height() const;
    /// The planes of the last picture produced; a missing plane is null. Valid until the next `Decode`.
    Yuv420Planes Planes() const;
    /// Which of the last picture's planes is missing (0 to 2), or -1 when all are there.
    int MissingPlane() const;

private:
    void release();

    ZConnection* connection_;
    AVCodecContext* context_ = nullptr;
    AVCodecParserContext* parser_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* received_ = nullptr;
    AVPacket* packet_ = nullptr;
};

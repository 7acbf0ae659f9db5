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
    /// parser may read ahead): the number of pictures the decoder produced; the last one is then the one
    /// `LastPicture` describes.
    int Decode(const uint8_t* bytes, int length);

    /// A decoded picture as it lies in the decoder's buffers: its own size and its planes.
    struct Picture {
        Yuv420Planes planes;
        int width = 0;
        int height = 0;
    };
    /// The last picture produced, at the size it was decoded with. That size may differ from the one the
    /// stream announced last: a picture header can change the stream's size and then fail to produce a
    /// picture. False when there is no picture, when it is not planar YUV 4:2:0, or when its planes do not
    /// hold width x height pixels at their strides; nothing may be read from it then. Valid until the next
    /// `Decode`.
    bool LastPicture(Picture* picture) const;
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

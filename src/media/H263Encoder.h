#pragma once

#include <cstdint>

class ZConnection;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

/// The video call's H.263 encoder on libavcodec: 10 pictures a second of time base, 720-byte slices (so a
/// lost packet costs part of a picture, not all of it), a fixed quantiser of 8 and an intra picture every
/// 10th, over planar YUV 4:2:0 pictures of one of the H.263 sizes (128x96, 176x144, 352x288, 704x576,
/// 1408x1152).
///
/// `Open` returns the engine's codes for the reason NoEncoderAvailable (12) and writes the matching log
/// line: -2 the call's codec is not H.263, -1 no "h263" encoder, -3 no codec context, -4 no picture, -5
/// the encoder does not open (a size H.263 does not have).
///
/// Ownership: owns the codec context, picture and packet; the pictures it encodes belong to the caller.
/// Thread: one thread at a time (the video send thread).
class H263Encoder {
public:
    /// Value of the call's video codec for H.263 (1 is H.264, which has no encoder here).
    static constexpr int kCodecH263 = 0;
    static constexpr int kQuantiser = 8;
    static constexpr int kGroupOfPictures = 10;
    static constexpr int kPayloadSize = 720;

    explicit H263Encoder(ZConnection* connection);
    ~H263Encoder();
    H263Encoder(const H263Encoder&) = delete;
    H263Encoder& operator=(const H263Encoder&) = delete;

    /// Sets the encoder up for the call's codec and the picture size: 0, or the code above.
    int Open(int videoCodec, int width, int height);
    bool IsOpen() const { return context_ != nullptr && opened_; }

    /// Encodes one picture (width x height luma bytes, then the quarter-size U and V planes) into out: the
    /// encoded bytes, 0 when the encoder held the picture back, -1 when it failed or the picture does not
    /// fit in capacity bytes.
    int Encode(const uint8_t* yuv420, uint8_t* out, int capacity);

private:
    void release();

    ZConnection* connection_;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    bool opened_ = false;
    int64_t pts_ = 0;
};

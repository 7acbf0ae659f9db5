#pragma once

#include "EncoderPicture.h"
#include "H263Encoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VideoCaptureDevice;
class VideoFrameSink;
class ZConnection;

/// The picture path of the video send thread: a camera, the encoder picture it is converted into, and the
/// H.263 encoder, set up once per call and then run once per period.
///
/// Set-up reports failure as (reason, code) for `VandrelCallback::OnVideoError`: CameraAccessError (11)
/// with -1 when the camera does not open and -2 when it takes none of I420, YUY2, RGB24 at the wanted size;
/// NoEncoderAvailable (12) with the codes of `H263Encoder::Open`.
///
/// Ownership: owns the camera and every buffer (allocated at set-up, reused per picture); the frame sink
/// and the connection belong to the caller. Thread: the video send thread.
class VideoSendPipeline {
public:
    /// The largest frame taken (704 x 576 x 3); a bigger one is not copied.
    static constexpr int kCaptureCapacity = 704 * 576 * 3;
    static constexpr int kEncodedCapacity = 204800;
    /// How long one grab waits for the camera, so the thread still sees its stop flag in time.
    static constexpr int kGrabWaitMs = 200;
    static constexpr int kCameraAccessError = 11;
    static constexpr int kNoEncoderAvailable = 12;

    struct Failure {
        int reason = 0;
        int code = 0;
        bool operator==(const Failure&) const = default;
    };

    VideoSendPipeline(ZConnection* connection, std::unique_ptr<VideoCaptureDevice> camera);
    ~VideoSendPipeline();
    VideoSendPipeline(const VideoSendPipeline&) = delete;
    VideoSendPipeline& operator=(const VideoSendPipeline&) = delete;

    /// Opens camera deviceIndex at about wantedWidth x wantedHeight, then the encoder for the call's video
    /// codec (0 H.263). {0, 0} when both are ready.
    Failure SetUp(int deviceIndex, int wantedWidth, int wantedHeight, int videoCodec);

    /// One period: grabs a frame, converts it, shows it to the frame sink and encodes it. Returns the
    /// encoded bytes (then in `Encoded`), 0 when no frame has been captured yet or the encoder held the
    /// picture back, -1 on an encoder error. A frame that is too big or too short is not taken: the
    /// previous one is converted and encoded again.
    int NextPicture();
    const uint8_t* Encoded() const { return encoded_.data(); }

    void SetFrameSink(VideoFrameSink* sink) { frameSink_ = sink; }
    /// After a set-up that failed on the camera (CameraAccessError), which camera and why, for the user
    /// ("/dev/video0: No such file or directory"); empty otherwise.
    const std::string& CameraFailure() const { return cameraFailure_; }

    /// The size the camera delivers (0 x 0 before set-up), published for the view.
    int CaptureWidth() const { return captureWidth_; }
    int CaptureHeight() const { return captureHeight_; }
    VideoFormat CaptureFormat() const { return format_; }
    const EncoderPicture* Picture() const { return picture_.get(); }

    /// Stops the camera (the destructor does it too).
    void Close();

private:
    Failure setUpCapture(int deviceIndex, int wantedWidth, int wantedHeight);

    ZConnection* connection_;
    std::unique_ptr<VideoCaptureDevice> camera_;
    VideoFrameSink* frameSink_ = nullptr;
    H263Encoder encoder_;
    std::unique_ptr<EncoderPicture> picture_;
    std::vector<uint8_t> capture_;
    int capturedLength_ = 0;
    std::vector<uint8_t> encoded_;
    VideoFormat format_ = VideoFormat::I420;
    int captureWidth_ = 0;
    int captureHeight_ = 0;
    std::string cameraFailure_;
};

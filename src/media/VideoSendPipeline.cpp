/*
 * Takes camera frames through conversion and preview to encoded video. SetUp opens the camera,
 * settles a format, sizes the encoder picture from what the camera really delivers and opens the
 * encoder at that picture's size. NextPicture then runs once per period on the same buffers and
 * falls back on the last captured frame when a grab brings nothing new. SetUp has to succeed
 * before NextPicture does any work.
 */
#include "VideoSendPipeline.h"

#include "PreviewImage.h"
#include "VideoFrameSink.h"

#include "base/DebugOutput.h"
#include "net/ZLogger.h"
#include "platform/devices/VideoCaptureDevice.h"

#include <QImage>

#include <cstdio>

namespace {

const char* formatLogLine(VideoFormat format) {
    switch (format) {
        case VideoFormat::I420:
            return "XVideoRecorder::Main() Capture format set to YUV420P\n";
        case VideoFormat::YUY2:
            return "XVideoRecorder::Main() Capture format set to YUV422\n";
        case VideoFormat::RGB24:
            return "XVideoRecorder::Main() Capture format set to RGB24\n";
    }
    return "";
}

}  // namespace

VideoSendPipeline::VideoSendPipeline(ZConnection* connection, std::unique_ptr<VideoCaptureDevice> camera)
    : connection_(connection), camera_(std::move(camera)), encoder_(connection) {}

VideoSendPipeline::~VideoSendPipeline() {
    Close();
}

// May run more than once, for example after a failed set-up and again from the destructor, so the
// camera's own Close has to accept repeated calls.
void VideoSendPipeline::Close() {
    if (camera_) {
        camera_->Close();
    }
}

// Expects a non-null camera_, which SetUp checks first.
VideoSendPipeline::Failure VideoSendPipeline::setUpCapture(int deviceIndex, int wantedWidth,
                                                           int wantedHeight) {
    // This loop only logs the names found at indexes 0 to 9; the device used is still deviceIndex.
    for (int i = 0; i < 10; ++i) {
        const std::string name = camera_->Describe(i);
        if (!name.empty()) {
            ZLog(connection_, "XVideoRecorder::Main() Capture device: i = %d, name = %s, ver = %s\n", i,
                 name.c_str(), "");
        }
    }
    if (!camera_->Open(deviceIndex)) {
        ZLog(connection_, "XVideoRecorder::Main() capDriverConnect(%d) failed!\n", deviceIndex);
        cameraFailure_ = camera_->OpenFailure();
        // The camera's own explanation is preferred; without one, index 2 gives "camera 2: cannot
        // be opened".
        if (cameraFailure_.empty()) {
            cameraFailure_ = "camera " + std::to_string(deviceIndex) + ": cannot be opened";
        }
        return {kCameraAccessError, -1};
    }
    bool accepted = false;
    // The first format the camera accepts in preference order wins, and the later ones are not
    // tried.
    for (VideoFormat format : kVideoFormatPreference) {
        if (camera_->SetFormat(format, wantedWidth, wantedHeight)) {
            ZLog(connection_, "%s", formatLogLine(format));
            accepted = true;
            break;
        }
    }
    if (!accepted) {
        ZLog(connection_, "XVideoRecorder::Main() Cannot guess supported video format!\n");
        const std::string name = camera_->Describe(deviceIndex);
        cameraFailure_ = (name.empty() ? "camera " + std::to_string(deviceIndex) : name) +
                         ": gives no pictures in I420, YUY2 or RGB24 at " + std::to_string(wantedWidth) +
                         "x" + std::to_string(wantedHeight);
        // The camera was opened above, so it is released before the failure is returned.
        camera_->Close();
        return {kCameraAccessError, -2};
    }
    // Read back from the camera because its size may differ from the wanted one; the encoder
    // picture is built from these values.
    format_ = camera_->Format();
    captureWidth_ = camera_->Width();
    captureHeight_ = camera_->Height();
    picture_ = std::make_unique<EncoderPicture>(captureWidth_, captureHeight_);
    capture_.assign(kCaptureCapacity, 0);
    // A zero length makes NextPicture return 0 until a first frame arrives, so the blank buffer is
    // not encoded.
    capturedLength_ = 0;
    return {};
}

VideoSendPipeline::Failure VideoSendPipeline::SetUp(int deviceIndex, int wantedWidth, int wantedHeight,
                                                    int videoCodec) {
    // Cleared first, so the text of an earlier failed attempt does not survive into this one.
    cameraFailure_.clear();
    if (!camera_) {
        ZLog(connection_, "XVideoRecorder::Main() capDriverConnect(%d) failed!\n", deviceIndex);
        cameraFailure_ = "no camera";
        return {kCameraAccessError, -1};
    }
    const Failure capture = setUpCapture(deviceIndex, wantedWidth, wantedHeight);
    if (capture.reason != 0) {
        return capture;
    }
    if (videoCodec == H263Encoder::kCodecH263) {
        ZLog(connection_,
             "XVideoRecorder::Main() Configuring H.263 encoder, real size = %dx%d, virtual size = %dx%d\n",
             captureWidth_, captureHeight_, picture_->Width(), picture_->Height());
    }
    // Opened with the size of the encoder picture, which is the data NextPicture passes in, and
    // not with the capture size.
    const int code = encoder_.Open(videoCodec, picture_->Width(), picture_->Height());
    if (code != 0) {
        // The camera is already running at this point and would otherwise stay open until Close or
        // the destructor. cameraFailure_ stays empty, as the camera is not at fault.
        camera_->Close();
        return {kNoEncoderAvailable, code};
    }
    encoded_.assign(kEncodedCapacity, 0);
    return {};
}

int VideoSendPipeline::NextPicture() {
    if (!picture_ || !encoder_.IsOpen()) {
        return -1;
    }
    const int grabbed = camera_->Grab(capture_.data(), kCaptureCapacity, kGrabWaitMs);
    // A grab above 1216512 bytes is only reported; capturedLength_ keeps its value. A grab of 0 or
    // less changes nothing either, so after the first frame a slow camera leads to the last
    // picture being encoded again.
    if (grabbed > kCaptureCapacity) {
        char line[96];
        std::snprintf(line, sizeof line, "CaptureFrameCallbackProc() Frame is too big, dwBytesUsed = %d\n",
                      grabbed);
        OutputDebugText(line);
    } else if (grabbed > 0) {
        capturedLength_ = grabbed;
    }
    if (capturedLength_ <= 0) {
        return 0;
    }
    ZLog(connection_, "XVideoRecorder::Main() Captured frame len = %d, format = %d\n", capturedLength_,
         static_cast<int>(format_));
    picture_->Convert(format_, capture_.data(), capturedLength_);
    // The preview is made from the converted picture, so it does not depend on the camera's
    // format, and it is shown even if the encoding below fails.
    if (frameSink_ != nullptr) {
        frameSink_->OnLocalPicture(PreviewImage(*picture_));
    }
    const int bytes = encoder_.Encode(picture_->Data(), encoded_.data(), kEncodedCapacity);
    // A result of 0 is logged here too and returned unchanged; a positive count tells the caller
    // that Encoded holds this picture.
    if (bytes <= 0) {
        ZLog(connection_, "XVideoRecorder::Main() Encoder error, processed = %d\n", bytes);
    }
    return bytes;
}

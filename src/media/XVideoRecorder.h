#pragma once

#include "H263Packetizer.h"
#include "VideoSendPipeline.h"
#include "VideoSessionLinks.h"
#include "ZFramePacer.h"

#include "base/ZString.h"
#include "call/ZThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <netinet/in.h>

class UDPSTUNSocket;
class VandrelCallback;
class VandrelCandidateTables;
class VandrelMYCandidate;
class VandrelSession;
class VandrelVideoPayload;
class VandrelVideoLink;
class VideoCaptureFactory;
class VideoFrameSink;
class ZConnection;
class ZMutex;

/// The sending side of a video call: a thread that grabs a camera frame every 66.7 ms (15 a second) once
/// a peer video candidate is elected, converts it into the H.263 encoder picture, encodes and packetises
/// it to that candidate, shows it to the frame sink as the local preview, and sends the connectivity checks
/// to the peer's video candidates once a second and the picture-loss requests.
///
/// Set-up failures go to `VandrelCallback::OnVideoError` (CameraAccessError 11, NoEncoderAvailable 12, with
/// the codes of `VideoSendPipeline::SetUp`) and end the thread; the object stays until its owner deletes it.
///
/// Picture-loss requests go only where the peer can be trusted to be: to a video candidate the peer
/// signalled that passes `VandrelCandidate::GetDestination`, or to the address the receive thread verified.
///
/// Ownership: the session owns the recorder; everything in `Links` belongs to the session or the engine
/// and outlives it. Thread: made and deleted by the session's owner; `Main` runs on its own thread and
/// touches the candidates and the link only under the session mutex.
class XVideoRecorder : public ZThread {
public:
    static constexpr int kSendBufferBytes = 81920;
    static constexpr uint64_t kCheckInterval = 1000000;
    static constexpr uint64_t kPictureLossInterval = 500000;

    /// What the recorder uses of its session and engine. The mutex, the video link and the video socket are
    /// required: without them the thread ends at once and sends nothing.
    struct Links : VideoSessionLinks {
        VideoCaptureFactory* cameras = nullptr;
        VideoFrameSink* frameSink = nullptr;
        /// The camera and the size asked of it.
        int deviceIndex = 0;
        int captureWidth = 176;
        int captureHeight = 144;
        /// Whether loopback peer candidates may be sent to (an engine bound to loopback).
        bool allowLoopback = false;
    };

    /// The links of a video session, for the payload the call chose (its id goes on the packets, see
    /// `VideoSessionLinks::Of`), with the engine's cameras and frame sink (either may be null: no camera, no
    /// preview).
    static Links LinksOf(VandrelSession& session, const VandrelVideoPayload& payload,
                         VideoCaptureFactory* cameras, VideoFrameSink* frameSink);

    /// Clears the link's `his_video_port`, sets its `video_ssrc`, enlarges the video socket's send buffer
    /// and starts the thread.
    explicit XVideoRecorder(Links links);
    /// Stops the thread (it ends within a grab's wait and a period) and frees everything.
    ~XVideoRecorder() override;

    /// The size the camera delivers, for the view; 0 x 0 until the camera is set up.
    int CaptureWidth() const { return captureWidth_.load(); }
    int CaptureHeight() const { return captureHeight_.load(); }
    /// Pictures encoded and handed to the packetiser so far.
    int Pictures() const { return pictures_.load(); }
    /// True once the thread has finished its set-up (whether it failed or not).
    bool SetUpDone() const { return setUpDone_.load(); }

protected:
    void Main() override;

private:
    void sendChecks(uint64_t now);
    void sendPictureLoss(const sockaddr_in& destination, uint32_t mediaSsrc, const char* address,
                         const char* port);
    void sendPicture(int bytes);

    Links links_;
    std::atomic<bool> terminate_{false};
    uint64_t lastPictureLoss_;
    bool started_ = false;
    RTP_Packet pictureLoss_;
    H263Packetizer packetizer_;
    ZFramePacer pacer_;
    std::unique_ptr<VideoSendPipeline> pipeline_;
    std::atomic<int> captureWidth_{0};
    std::atomic<int> captureHeight_{0};
    std::atomic<int> pictures_{0};
    std::atomic<bool> setUpDone_{false};
};

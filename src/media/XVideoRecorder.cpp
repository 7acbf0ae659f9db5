/*
 * Runs the sending loop of a video call. Each pass takes the session mutex to send due
 * connectivity checks and copy out where a picture-loss request should go, then releases it before
 * waiting for the pacer, encoding a picture and writing its packets. The mutex covers the
 * candidates and the link, which the receive thread also uses; the pipeline, the packetiser and
 * the request buffer belong to the loop until the thread is joined. Checks go out from the first
 * pass, pictures only after a candidate is elected.
 */
#include "XVideoRecorder.h"

#include "VideoFrameSink.h"

#include "base/HexText.h"
#include "base/ZMutex.h"
#include "base/ZTime.h"
#include "call/VandrelCallback.h"
#include "call/VandrelCandidateTables.h"
#include "call/VandrelContext.h"
#include "call/VandrelMYCandidate.h"
#include "call/VandrelSession.h"
#include "call/VandrelVideoLink.h"
#include "net/InetAddress.h"
#include "net/STUNMessage.h"
#include "net/UDPSTUNSocket.h"
#include "net/ZLogger.h"
#include "platform/devices/VideoCaptureDevice.h"
#include "platform/devices/VideoCaptureFactory.h"

#include <mutex>
#include <sys/socket.h>

XVideoRecorder::Links XVideoRecorder::LinksOf(VandrelSession& session, const VandrelVideoPayload& payload,
                                              VideoCaptureFactory* cameras, VideoFrameSink* frameSink) {
    // The cast fills only the shared base part; the camera index and capture size keep their
    // defaults, 0 and 176 x 144.
    Links links;
    static_cast<VideoSessionLinks&>(links) = VideoSessionLinks::Of(session, payload);
    links.cameras = cameras;
    links.frameSink = frameSink;
    links.allowLoopback = session.Context().AllowLoopbackPeers();
    return links;
}

// The packetiser reads `links_`, since the parameter has been moved from by then, so `links_` must
// stay declared before it. The thread is resumed last because `Main` relies on everything set
// here.
XVideoRecorder::XVideoRecorder(Links links)
    : ZThread(kPriorityNormal, "XVideoRecorder"),
      links_(std::move(links)),
      lastPictureLoss_(ZTime::Microseconds()),
      packetizer_(links_.payloadId, links_.connection) {
    if (links_.link != nullptr && links_.mutex != nullptr) {
        std::lock_guard<ZMutex> lock(*links_.mutex);
        // Until this port is filled in, `sendChecks` adds a picture-loss request to each check.
        links_.link->his_video_port = ZString();
        links_.link->video_ssrc = H263Packetizer::kSsrc;
    }
    if (links_.rtp_video_socket != nullptr && links_.rtp_video_socket->Handle() >= 0) {
        const int bytes = kSendBufferBytes;
        setsockopt(links_.rtp_video_socket->Handle(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    }
    pacer_.Restart();
    ResumeThread();
}

// The flag must be set before the join, or the loop would not end; the pipeline may go only after
// the join, because `Main` uses it until then.
XVideoRecorder::~XVideoRecorder() {
    ZLog(links_.connection, "~XVideoRecorder() called\n");
    ZLog(links_.connection, "~XVideoRecorder() Trying to stop...\n");
    terminate_.store(true);
    JoinThread();
    pipeline_.reset();
    ZLog(links_.connection, "~XVideoRecorder() Done.\n");
}

void XVideoRecorder::Main() {
    if (links_.mutex == nullptr || links_.link == nullptr || links_.rtp_video_socket == nullptr) {
        ZLog(links_.connection, "XVideoRecorder::Main() No session to send for!\n");
        setUpDone_.store(true);
        return;
    }
    std::unique_ptr<VideoCaptureDevice> camera;
    if (links_.cameras != nullptr) {
        camera = links_.cameras->CreateCapture();
    }
    pipeline_ = std::make_unique<VideoSendPipeline>(links_.connection, std::move(camera));
    pipeline_->SetFrameSink(links_.frameSink);
    const VideoSendPipeline::Failure failure =
        pipeline_->SetUp(links_.deviceIndex, links_.captureWidth, links_.captureHeight, links_.videoCodec);
    if (failure.reason != 0) {
        if (links_.frameSink != nullptr && !pipeline_->CameraFailure().empty()) {
            links_.frameSink->OnCameraFailure(pipeline_->CameraFailure());
        }
        if (links_.callback != nullptr) {
            links_.callback->OnVideoError(links_.sessionId, failure.reason, failure.code);
        }
        setUpDone_.store(true);
        return;
    }
    // Stored before `setUpDone_`, so whoever sees the set-up done after a success also sees the
    // final size.
    captureWidth_.store(pipeline_->CaptureWidth());
    captureHeight_.store(pipeline_->CaptureHeight());
    setUpDone_.store(true);

    while (!terminate_.load()) {
        const uint64_t now = ZTime::Microseconds();
        bool pictureLossDue = false;
        uint32_t mediaSsrc = 0;
        sockaddr_in pictureLossTo{};
        ZString pictureLossAddress;
        ZString pictureLossPort;
        {
            std::lock_guard<ZMutex> lock(*links_.mutex);
            // A latch: `started_` stays true if the elected candidate later disappears, and
            // `sendPicture` looks the candidate up anew each time.
            if (!started_ && links_.link->current_video_candidate != nullptr) {
                ZLog(links_.connection,
                     "XVideoRecorder::Main() current_video_candidate is ready, start recording!\n");
                started_ = true;
            }
            sendChecks(now);
            const VandrelVideoLink& link = *links_.link;
            // The clock is read again because `sendChecks` may just have set `lastPictureLoss_`
            // later than `now`, and the unsigned difference would wrap to a huge value. Tested
            // once per pass: at 66.7 ms a pass, the eighth, after about 533 ms, is the first
            // beyond 500 ms.
            if (ZTime::Microseconds() - lastPictureLoss_ > kPictureLossInterval &&
                link.his_video_port.length > 1) {
                pictureLossTo.sin_family = AF_INET;
                pictureLossDue =
                    inetaddress::ParseDottedQuad(link.his_video_address.c_str(), &pictureLossTo.sin_addr) &&
                    inetaddress::ParsePort(link.his_video_port.c_str(), &pictureLossTo.sin_port) &&
                    inetaddress::IsUnicastTarget(pictureLossTo);
                mediaSsrc = link.video_ssrc;
                pictureLossAddress = link.his_video_address;
                pictureLossPort = link.his_video_port;
            }
        }
        if (pictureLossDue) {
            sendPictureLoss(pictureLossTo, mediaSsrc, pictureLossAddress.c_str(), pictureLossPort.c_str());
        }
        // Waits without the mutex, so the receive thread is not held up; the stop flag is tested
        // again afterwards because it may have been set meanwhile.
        pacer_.Wait();
        if (started_ && !terminate_.load()) {
            const int bytes = pipeline_->NextPicture();
            if (bytes > 0) {
                sendPicture(bytes);
            }
        }
    }
    pipeline_->Close();
    ZLog(links_.connection, "XVideoRecorder::Main() Main loop terminated.\n");
}

// The caller holds the session mutex. A round is due only when more than 1000000 microseconds have
// passed: after one at 5000000, 6000000 is too early and 6000001 is due.
void XVideoRecorder::sendChecks(uint64_t now) {
    VandrelMYCandidate* mine = links_.my_video_candidate;
    if (mine == nullptr || now - mine->last_ping_time <= kCheckInterval || links_.candidates == nullptr) {
        return;
    }
    // The complement of the length test in `Main`, so one pass never asks by both routes.
    const bool askPictureLoss = links_.link->his_video_port.length < 2;
    for (int i = 0; i < VandrelCandidateTables::kSlots; ++i) {
        VandrelCandidate* candidate = links_.candidates->HisVideoCandidate(i);
        sockaddr_in destination{};
        if (candidate == nullptr || !candidate->CheckDestination(links_.allowLoopback, &destination)) {
            continue;
        }
        STUNMessage check(STUNMessage::kBindingRequest);
        // Peer's name first, then ours: the receiver of a check expects its own name in front.
        ZString username(candidate->c_username);
        username.Append(mine->c_username);
        check.AddUsername(username.c_str());
        links_.rtp_video_socket->Write(&check, destination);
        // Recorded under the same lock as the write, so the receive thread cannot look for the
        // check before it is there.
        links_.link->RecordCheck(check, destination, candidate);
        candidate->last_ping_time = now;
        ZLog(links_.connection, "XVideoRecorder::Main() Ping to: %s:%s\n", candidate->c_address.c_str(),
             candidate->c_port.c_str());
        if (askPictureLoss) {
            sendPictureLoss(destination, links_.link->video_ssrc, candidate->c_address.c_str(),
                            candidate->c_port.c_str());
        }
    }
    // Stamped even if no candidate could be sent to, so the next attempt also waits a full
    // interval.
    mine->last_ping_time = now;
}

// Called both with and without the session mutex, so it must not lock it; the buffer and time
// stamp it changes are used by this thread only once it runs.
void XVideoRecorder::sendPictureLoss(const sockaddr_in& destination, uint32_t mediaSsrc, const char* address,
                                     const char* port) {
    H263Packetizer::MakePictureLossRequest(&pictureLoss_, mediaSsrc);
    links_.rtp_video_socket->Write(&pictureLoss_, destination);
    const quorvalen::String hex =
        quorvalen::hexString(reinterpret_cast<const unsigned char*>(pictureLoss_.data), pictureLoss_.length);
    ZLog(links_.connection, "XVideoRecorder::Main() Sending RTCP PLI message to %s:%s HEX: %s\n", address,
         port, hex.c_str());
    lastPictureLoss_ = ZTime::Microseconds();
}

void XVideoRecorder::sendPicture(int bytes) {
    sockaddr_in destination{};
    bool haveDestination = false;
    {
        std::lock_guard<ZMutex> lock(*links_.mutex);
        const VandrelCandidate* current = links_.link->current_video_candidate;
        haveDestination = current != nullptr && current->GetDestination(links_.allowLoopback, &destination);
    }
    H263Packetizer::Send send;
    // Without a destination `send` stays empty, yet the picture is still packetised and counted.
    // The callback refers to the local `destination`, so it must not outlive this call.
    if (haveDestination) {
        send = [this, &destination](const RTP_Packet& packet) {
            links_.rtp_video_socket->Write(&packet, destination);
        };
    }
    packetizer_.WriteBufferL(pipeline_->Encoded(), bytes, &send);
    pictures_.fetch_add(1);
}

/*
 * Builds the receive and send sides of a call's video and destroys them in reverse order.
 */
#include "VideoCallStreams.h"

#include "XVideoPlayer.h"
#include "XVideoRecorder.h"

// Members are initialised in declaration order, so player_ must stay declared before recorder_.
VideoCallStreams::VideoCallStreams(VandrelSession& session, const VandrelVideoPayload& payload,
                                   const Devices& devices)
    : player_(std::make_unique<XVideoPlayer>(XVideoPlayer::LinksOf(session, payload, devices.output))),
      recorder_(std::make_unique<XVideoRecorder>(
          XVideoRecorder::LinksOf(session, payload, devices.cameras, devices.preview))) {}

VideoCallStreams::~VideoCallStreams() {
    recorder_.reset();
    player_.reset();
}

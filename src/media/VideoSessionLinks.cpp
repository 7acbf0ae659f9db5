#include "VideoSessionLinks.h"

#include "call/VandrelCodec.h"
#include "call/VandrelContext.h"
#include "call/VandrelSession.h"
#include "call/VandrelVideoPayload.h"

VideoSessionLinks VideoSessionLinks::Of(VandrelSession& session, const VandrelVideoPayload& payload) {
    VideoSessionLinks links;
    links.connection = session.Context().Connection();
    links.callback = session.Callback();
    links.sessionId = session.SessionId();
    links.mutex = &session.Mutex();
    links.candidates = &session.Candidates();
    links.my_video_candidate = session.MyVideoCandidate();
    links.rtp_video_socket = session.VideoSocket();
    links.link = &session.VideoLink();
    links.videoCodec = session.VideoCodec();
    // The fallback entry of the codec choice carries id 0, which is an audio id: H.263 goes as the id this
    // engine offers for it.
    links.payloadId =
        payload.id_number > 0 && payload.id_number < 128 ? payload.id_number : PayloadId("H263");
    return links;
}

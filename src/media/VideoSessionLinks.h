#pragma once

#include "base/ZString.h"

class UDPSTUNSocket;
class VandrelCallback;
class VandrelCandidateTables;
class VandrelMYCandidate;
class VandrelSession;
class VandrelVideoLink;
class VandrelVideoPayload;
class ZConnection;
class ZMutex;

/// What the two video threads of a call use of their session and engine: the log, the callback for video
/// errors, the session mutex and what it guards (the peer's candidates, the own video candidate, the link
/// the threads share), the video socket, and the call's video codec and payload id.
///
/// Ownership: everything belongs to the session or the engine and outlives the threads.
struct VideoSessionLinks {
    ZConnection* connection = nullptr;
    VandrelCallback* callback = nullptr;
    ZString sessionId;
    ZMutex* mutex = nullptr;
    VandrelCandidateTables* candidates = nullptr;
    VandrelMYCandidate* my_video_candidate = nullptr;
    UDPSTUNSocket* rtp_video_socket = nullptr;
    VandrelVideoLink* link = nullptr;
    /// The call's video codec (0 H.263, 1 H.264) and its negotiated payload id.
    int videoCodec = 0;
    int payloadId = 98;

    /// The links of a video session for the payload the call chose: an id outside 1 to 127, as the codec
    /// choice's fallback entry has, gives the engine's own H.263 id.
    static VideoSessionLinks Of(VandrelSession& session, const VandrelVideoPayload& payload);
};

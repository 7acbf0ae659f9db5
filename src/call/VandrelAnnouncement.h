#pragma once

#include "base/ZString.h"

#include <vector>

class VandrelMYCandidate;

/// The candidates stanzas that announce one own candidate to the peer, each with the text its log line
/// shows. Log lines leave the machine, and the candidate's user name and password are all that binds a
/// check to the call, so the logged texts carry them cut to their four-letter prefix.
///
/// Thread: pure functions; the caller holds the session mutex while the candidate is read.
class VandrelAnnouncement {
public:
    struct Stanza {
        ZString text;
        ZString logged;
        const char* label;  ///< "My AUDIO candidate[0]", "My VIDEO RTCP candidate", ...
    };

    /// The own audio candidate. Video calls (prefixed): the rtp and the rtcp stanza with the candidate's
    /// announced address, then the rtcp one again. Audio calls (plain): one stanza with every local address
    /// at the local port, then the STUN and the relayed address when added and known.
    static std::vector<Stanza> Audio(const ZString& sessionId, const ZString& initiator,
                                     const VandrelMYCandidate& own, bool prefixed, bool withStun,
                                     bool withRelay);
    /// The own video candidate: the video_rtp and the video_rtcp stanza.
    static std::vector<Stanza> Video(const ZString& sessionId, const ZString& initiator,
                                     const VandrelMYCandidate& own);
    /// The first four characters and eight stars.
    static ZString Redacted(const ZString& value);
};

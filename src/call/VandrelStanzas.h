#pragma once

#include "base/ZString.h"

#include <string>
#include <vector>

/// The session elements the engine sends, as the peer's clients expect them word for word: the initiates
/// of the manager, the accepts, the candidates and the terminate. Every value is XML-escaped on its way in
/// (session ids and initiators may come from the peer); the fixed texts are kept as they stand.
///
/// A codec name counts as given when it has two characters or more. Clients whose resource contains
/// "/Talk." or "/gmail" are offered a given codec without its bitrate.
///
/// Thread: pure functions, any thread.
class VandrelStanzas {
public:
    /// The values of one own candidate as the prefixed candidate stanzas carry them.
    struct Candidate {
        ZString protocol;
        ZString preference;
        ZString username;
        ZString password;
        ZString type;
        ZString network;
        int generation = 0;
        ZString address;
        ZString port;
    };
    /// One address of the plain candidates stanza.
    struct Address {
        ZString type;
        ZString address;
        ZString port;
    };

    /// True for codec names of two characters or more.
    static bool IsGiven(const ZString& codec);
    /// True when the JID is a resource of Google's own clients ("/Talk." or "/gmail").
    static bool IsGoogleClient(const ZString& jid);

    /// The plain initiate of an audio call to peer.
    static ZString AudioInitiate(const ZString& sessionId, const ZString& initiator, const ZString& peer,
                                 const ZString& codec);
    /// The prefixed initiate of a video call to peer (video payload first, then audio).
    static ZString VideoInitiate(const ZString& sessionId, const ZString& initiator, const ZString& peer,
                                 const ZString& audioCodec, const ZString& videoCodec);
    /// The plain accept naming the one audio payload type the call runs with, by the peer's id text and its
    /// name, with the engine's bitrate for that name; the bitrate is left out when the initiator contains
    /// "/Talk.". Naming anything else (the wanted codec, the whole default list) would let the two ends pick
    /// different codecs.
    static ZString AudioAccept(const ZString& sessionId, const ZString& initiator, const ZString& id,
                               const ZString& name);
    /// The prefixed accept naming one audio and one video payload type by id text and name. The audio
    /// bitrate is the engine's own for that name.
    static ZString VideoAccept(const ZString& sessionId, const ZString& initiator, const ZString& audioId,
                               const ZString& audioName, const ZString& videoId, const ZString& videoName);
    /// One prefixed candidates stanza; name is "rtp", "rtcp", "video_rtp" or "video_rtcp".
    static ZString PrefixedCandidate(const char* name, const ZString& sessionId, const ZString& initiator,
                                     const Candidate& candidate);
    /// The plain candidates stanza listing every address of the own audio candidate as an "rtp" element.
    static ZString PlainCandidates(const ZString& sessionId, const ZString& initiator,
                                   const ZString& username, const ZString& password,
                                   const std::vector<Address>& addresses);
    /// The terminate: prefixed for video sessions, plain otherwise.
    static ZString Terminate(bool isVideo, const ZString& sessionId, const ZString& initiator);

    /// The escaped text of a UTF-8 value.
    static std::string Escaped(const ZString& value);
};

/*
 * Turns one own candidate into the stanzas sent to the peer, building each text twice: once with
 * the real credentials and once with redacted ones for the log. Audio picks between the prefixed
 * style, which sends the candidate's c_ fields under a name such as rtp, and the plain style,
 * which gathers local, STUN and relayed addresses into one stanza. Video uses the prefixed style
 * only. Nothing is kept between calls.
 */
#include "VandrelAnnouncement.h"

#include "VandrelMYCandidate.h"
#include "VandrelStanzas.h"

#include <string>

namespace {

// Only the user name and password differ between the two variants; address, port and the rest stay
// readable in the log.
VandrelStanzas::Candidate valuesOf(const VandrelMYCandidate& candidate, bool redact) {
    VandrelStanzas::Candidate values;
    values.protocol = candidate.c_protocol;
    values.preference = candidate.c_preference;
    values.username = redact ? VandrelAnnouncement::Redacted(candidate.c_username) : candidate.c_username;
    values.password = redact ? VandrelAnnouncement::Redacted(candidate.c_password) : candidate.c_password;
    values.type = candidate.c_type;
    values.network = candidate.c_network;
    values.generation = candidate.c_generation;
    values.address = candidate.c_address;
    values.port = candidate.c_port;
    return values;
}

// Callers pass literals as label, which Stanza keeps as a bare pointer, so the text must outlive
// the stanza.
VandrelAnnouncement::Stanza prefixed(const char* name, const char* label, const ZString& sessionId,
                                     const ZString& initiator, const VandrelMYCandidate& own) {
    return {VandrelStanzas::PrefixedCandidate(name, sessionId, initiator, valuesOf(own, false)),
            VandrelStanzas::PrefixedCandidate(name, sessionId, initiator, valuesOf(own, true)), label};
}

}  // namespace

ZString VandrelAnnouncement::Redacted(const ZString& value) {
    // At most 4 + 8 characters and a NUL are written, so 32 bytes never grow. "abcdefgh" gives
    // "abcd********", while a value of four characters or fewer shows whole before the stars.
    ZString text(32);
    text.Format("%.4s********", value.c_str());
    return text;
}

std::vector<VandrelAnnouncement::Stanza> VandrelAnnouncement::Audio(const ZString& sessionId,
                                                                    const ZString& initiator,
                                                                    const VandrelMYCandidate& own,
                                                                    bool prefixedStyle, bool withStun,
                                                                    bool withRelay) {
    // This style ignores withStun and withRelay. The last two entries carry the same text and
    // differ only in their label.
    if (prefixedStyle) {
        return {prefixed("rtp", "XXX My AUDIO candidate", sessionId, initiator, own),
                prefixed("rtcp", "XXX My AUDIO RTCP candidate", sessionId, initiator, own),
                prefixed("rtcp", "My AUDIO candidate[0]", sessionId, initiator, own)};
    }
    std::vector<VandrelStanzas::Address> addresses;
    // Without a local port no local address is listed, though STUN and relayed ones still may be.
    if (own.local_port.length > 0) {
        for (const std::string& address : own.local_addresses) {
            addresses.push_back({"local", address.c_str(), own.local_port});
        }
    }
    if (withStun && own.stun_address.length > 0) {
        addresses.push_back({"stun", own.stun_address, own.stun_port});
    }
    if (withRelay && own.relay_address.length > 0) {
        addresses.push_back({"relay", own.relay_address, own.relay_port});
    }
    // The stanza is returned even when addresses is empty, so the caller gets exactly one entry in
    // this style.
    return {{VandrelStanzas::PlainCandidates(sessionId, initiator, own.c_username, own.c_password, addresses),
             VandrelStanzas::PlainCandidates(sessionId, initiator, Redacted(own.c_username),
                                             Redacted(own.c_password), addresses),
             "My AUDIO candidate[0]"}};
}

std::vector<VandrelAnnouncement::Stanza> VandrelAnnouncement::Video(const ZString& sessionId,
                                                                    const ZString& initiator,
                                                                    const VandrelMYCandidate& own) {
    return {prefixed("video_rtp", "My VIDEO candidate", sessionId, initiator, own),
            prefixed("video_rtcp", "My VIDEO RTCP candidate", sessionId, initiator, own)};
}

/*
 * Builds outgoing session elements as strings: except for the terminate, a head opens the element
 * with the escaped session id and initiator, payload or candidate elements follow, and an end tag
 * closes it. Audio initiates and accepts use unprefixed elements, the video ones the "ses:",
 * "vid:" and "pho:" prefixes. Heads and end tags are separate pieces, so a change to what a head
 * opens needs the same change where it is closed. No state is kept between calls.
 */
#include "VandrelStanzas.h"

#include "CallStrings.h"
#include "SessionNamespaces.h"
#include "VandrelCodec.h"

#include "base/XmlEscape.h"

#include <cstring>

namespace {

using sessionns::kPhone;
using sessionns::kSession;
using sessionns::kVideo;

ZString toZ(const std::string& text) {
    return ZString(text.data(), static_cast<int>(text.size()));
}

std::string number(int value) {
    return std::to_string(value);
}

/// The five speex rates, CN and PCMU: what is offered when no codec is given.
std::string defaultPlainDescription() {
    std::string text = std::string("<description xmlns='") + kPhone + "'>";
    // The speex entries share id 98 and differ only in bitrate, so the id alone does not tell
    // which rate is meant.
    for (const char* rate : {"2150", "3950", "5950", "8000", "11000"}) {
        text += std::string("<payload-type name='speex' id='98' bitrate='") + rate + "'/>";
    }
    return text + "<payload-type name='CN' id='13'/><payload-type name='PCMU' id='0'/></description>";
}

// Each element declares the pho prefix itself, because the heads bind only ses and vid. The
// attributes are inserted as they stand, so callers must escape the values in them first.
std::string pho(const std::string& attributes) {
    return "<pho:payload-type " + attributes + " xmlns:pho='" + kPhone + "'/>";
}

/// CN and telephone-event, which follow the chosen audio payload of a video offer or accept.
std::string prefixedAudioTail() {
    return pho("name='CN' id='13' clockrate='8000'") +
           pho("id='106' name='telephone-event' clockrate='8000'");
}

std::string sessionHead(const ZString& sessionId, const ZString& initiator, const char* type) {
    return "<session id='" + VandrelStanzas::Escaped(sessionId) + "' type='" + type + "' initiator='" +
           VandrelStanzas::Escaped(initiator) + "' xmlns='" + kSession + "'>";
}

// Opens two elements, the session and its vid:description; kPrefixedTail closes both, in reverse
// order.
std::string prefixedHead(const ZString& sessionId, const ZString& initiator, const char* type) {
    return "<ses:session id='" + VandrelStanzas::Escaped(sessionId) + "' type='" + type + "' initiator='" +
           VandrelStanzas::Escaped(initiator) + "' xmlns:ses='" + kSession +
           "'><vid:description xmlns:vid='" + kVideo + "'>";
}

constexpr char kPrefixedTail[] = "</vid:description></ses:session>";

// Opens the session element only; the caller adds the candidates and the end tag that fits the
// chosen form, "</ses:session>" when prefixed and "</session>" otherwise.
std::string candidatesHead(bool prefixed, const ZString& sessionId, const ZString& initiator) {
    std::string text = prefixed ? std::string("<ses:session xmlns:ses='") + kSession + "' id='"
                                : std::string("<session xmlns='") + kSession + "' id='";
    return text + VandrelStanzas::Escaped(sessionId) + "' type='candidates' initiator='" +
           VandrelStanzas::Escaped(initiator) + "'>";
}

}  // namespace

bool VandrelStanzas::IsGiven(const ZString& codec) {
    return codec.length >= 2;
}

bool VandrelStanzas::IsGoogleClient(const ZString& jid) {
    // The match is case-sensitive and looks anywhere in the text: "a@b/Talk.v1" matches,
    // "a@b/talk.v1" does not.
    return std::strstr(jid.c_str(), "/Talk.") != nullptr || std::strstr(jid.c_str(), "/gmail") != nullptr;
}

std::string VandrelStanzas::Escaped(const ZString& value) {
    // The value is decoded before escaping and encoded back to UTF-8 afterwards. The result must
    // not be escaped a second time, or "&amp;" would become "&amp;amp;".
    return quorvalen::xmlEscape(quorvalen::decodeZString(value)).encodeUtf8().bytes();
}

ZString VandrelStanzas::AudioInitiate(const ZString& sessionId, const ZString& initiator, const ZString& peer,
                                      const ZString& codec) {
    std::string description;
    // An empty or one-character codec brings the full default list; a given codec is offered
    // alone, followed by CN.
    if (!IsGiven(codec)) {
        description = defaultPlainDescription();
    } else {
        description = std::string("<description xmlns='") + kPhone + "'><payload-type name='" +
                      Escaped(codec) + "' id='" + number(PayloadId(codec)) + "'";
        // The payload tag is still open here, which lets the bitrate be appended as one more
        // attribute before "/>" ends it.
        if (!IsGoogleClient(peer)) {
            description += " bitrate='" + number(PayloadBitrate(codec)) + "'";
        }
        description += "/><payload-type name='CN' id='13'/></description>";
    }
    return toZ(sessionHead(sessionId, initiator, "initiate") + description + "</session>");
}

ZString VandrelStanzas::VideoInitiate(const ZString& sessionId, const ZString& initiator, const ZString& peer,
                                      const ZString& audioCodec, const ZString& videoCodec) {
    // The tag stays open until the size and frame rate are appended below, so the H263 default and
    // a given codec both end up with 176 by 144 at 15.
    std::string video = "<vid:payload-type name='H263' id='34'";
    if (IsGiven(videoCodec)) {
        video =
            "<vid:payload-type name='" + Escaped(videoCodec) + "' id='" + number(PayloadId(videoCodec)) + "'";
    }
    video += " width='176' height='144' framerate='15'/>";
    std::string audio;
    if (!IsGiven(audioCodec)) {
        // Without a given audio codec the peer's client is not checked, so this list keeps its
        // bitrates even when IsGoogleClient would be true.
        audio = pho("name='speex' bitrate='11000' id='98' clockrate='8000'") +
                pho("name='speex' bitrate='8000' id='98' clockrate='8000'") +
                pho("name='CN' id='13' clockrate='8000'") +
                pho("id='106' name='telephone-event' clockrate='8000'") +
                pho("name='PCMU' bitrate='64000' id='0' clockrate='8000'");
    } else if (IsGoogleClient(peer)) {
        // The chosen codec carries neither bitrate nor clockrate here; the CN and telephone-event
        // entries after it keep their clockrate.
        audio = pho("name='" + Escaped(audioCodec) + "' id='" + number(PayloadId(audioCodec)) + "'") +
                prefixedAudioTail();
    } else {
        audio = pho("name='" + Escaped(audioCodec) + "' bitrate='" + number(PayloadBitrate(audioCodec)) +
                    "' id='" + number(PayloadId(audioCodec)) + "' clockrate='8000'") +
                prefixedAudioTail();
    }
    return toZ(prefixedHead(sessionId, initiator, "initiate") + video + audio + kPrefixedTail);
}

ZString VandrelStanzas::AudioAccept(const ZString& sessionId, const ZString& initiator, const ZString& id,
                                    const ZString& name) {
    std::string description = std::string("<description xmlns='") + kPhone + "'><payload-type id='" +
                              Escaped(id) + "' name='" + Escaped(name) + "'";
    // IsGoogleClient is not used here: only "/Talk." counts, so an initiator containing just
    // "/gmail" still gets clockrate and bitrate.
    if (std::strstr(initiator.c_str(), "/Talk.") != nullptr) {
        description += "/>";
    } else {
        description += " clockrate='8000' bitrate='" + number(PayloadBitrate(name)) + "' />";
    }
    description += "<payload-type name='CN' id='13'/></description>";
    return toZ(sessionHead(sessionId, initiator, "accept") + description + "</session>");
}

ZString VandrelStanzas::VideoAccept(const ZString& sessionId, const ZString& initiator,
                                    const ZString& audioId, const ZString& audioName, const ZString& videoId,
                                    const ZString& videoName) {
    const std::string video = "<vid:payload-type id='" + Escaped(videoId) + "' name='" + Escaped(videoName) +
                              "' width='176' height='144' framerate='15'/>";
    // Unlike in the audio accept, the bitrate is written whoever the initiator is.
    const std::string audio = pho("id='" + Escaped(audioId) + "' name='" + Escaped(audioName) +
                                  "' bitrate='" + number(PayloadBitrate(audioName)) + "' clockrate='8000'") +
                              prefixedAudioTail();
    return toZ(prefixedHead(sessionId, initiator, "accept") + video + audio + kPrefixedTail);
}

ZString VandrelStanzas::PrefixedCandidate(const char* name, const ZString& sessionId,
                                          const ZString& initiator, const Candidate& candidate) {
    // The name goes in unescaped, unlike the candidate's text fields, so it must be plain text
    // without quotes or markup. Each call yields a complete stanza with a single candidate.
    return toZ(candidatesHead(true, sessionId, initiator) + "<ses:candidate name='" + name + "' protocol='" +
               Escaped(candidate.protocol) + "' preference='" + Escaped(candidate.preference) +
               "' username='" + Escaped(candidate.username) + "' password='" + Escaped(candidate.password) +
               "' type='" + Escaped(candidate.type) + "' network='" + Escaped(candidate.network) +
               "' generation='" + number(candidate.generation) + "' address='" + Escaped(candidate.address) +
               "' port='" + Escaped(candidate.port) + "'/></ses:session>");
}

ZString VandrelStanzas::PlainCandidates(const ZString& sessionId, const ZString& initiator,
                                        const ZString& username, const ZString& password,
                                        const std::vector<Address>& addresses) {
    std::string text = candidatesHead(false, sessionId, initiator);
    // The addresses share one username and password; an empty list yields a session element with
    // no candidate inside.
    for (const Address& address : addresses) {
        text += "<candidate name='rtp' protocol='udp' preference='1' username='" + Escaped(username) +
                "' password='" + Escaped(password) + "' type='" + Escaped(address.type) +
                "' network='0' generation='0' address='" + Escaped(address.address) + "' port='" +
                Escaped(address.port) + "'/>";
    }
    return toZ(text + "</session>");
}

ZString VandrelStanzas::Terminate(bool isVideo, const ZString& sessionId, const ZString& initiator) {
    // Both forms are self-closing and carry the same id and initiator; only the prefix and the
    // attribute order differ.
    if (isVideo) {
        return toZ(std::string("<ses:session xmlns:ses='") + kSession + "' type='terminate' id='" +
                   Escaped(sessionId) + "' initiator='" + Escaped(initiator) + "'/>");
    }
    return toZ("<session type='terminate' id='" + Escaped(sessionId) + "' xmlns='" + kSession +
               "' initiator='" + Escaped(initiator) + "'/>");
}

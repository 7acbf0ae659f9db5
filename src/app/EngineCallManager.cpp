/*
 * Joins the controller's call port to the call engine in both directions. Requests go down to the
 * engine's manager, and session stanzas reach it through the relay; the engine's callbacks come
 * back up as the controller's events, with audio and video variants folded together. The manager
 * exists from construction until it is stopped, and afterwards requests answer false, 0 or null
 * instead of reaching the engine. The last functions parse the configured keys and hand over those
 * that are well formed.
 */
#include "app/EngineCallManager.h"

#include "app/ServiceEndpoints.h"
#include "call/VandrelContext.h"
#include "net/Scrambler.h"

namespace quorvalen {

EngineCallManager::EngineCallManager(VandrelContext& context, CallEvents& events)
    : context_(context),
      events_(events),
      relay_([this](const ZString& text, const ZString& iqId, const ZString& from, const ZString& to) {
          // The manager exists while the relay can be reached: the XMPP thread is detached before `stop`.
          manager_->VandrelManager::OnSession(text, iqId, from, to);
      }) {
    // The connection is set before the manager is made, because making the manager starts the
    // engine's thread, whose callbacks arrive at this object.
    setConnection(context.Connection());
    manager_ = std::make_unique<VandrelManagerWraper>(context_, static_cast<VandrelCallbackWraper*>(this));
}

// Stopping here, in the destructor's body, joins the engine's thread while the members and
// callback overrides it may use still exist.
EngineCallManager::~EngineCallManager() { stop(); }

// The null test comes first in this and the following requests, so they stay harmless after
// `stop`.
bool EngineCallManager::call(const String& peer, const String& codec) {
    return manager_ != nullptr && manager_->Call_S60(peer, codec);
}

bool EngineCallManager::videoCall(const String& peer, const String& audioCodec, const String& videoCodec) {
    return manager_ != nullptr && manager_->VCall_S60(peer, audioCodec, videoCodec);
}

int EngineCallManager::accept(const String& sessionId, const String& codec) {
    return manager_ != nullptr ? manager_->Accept(sessionId, codec) : 0;
}

int EngineCallManager::videoAccept(const String& sessionId, const String& audioCodec, const String& videoCodec) {
    return manager_ != nullptr ? manager_->VAccept(sessionId, audioCodec, videoCodec) : 0;
}

int EngineCallManager::terminate(const String& sessionId) {
    return manager_ != nullptr ? manager_->Terminate(sessionId) : 0;
}

bool EngineCallManager::muteMicrophone(const String& sessionId, bool mute) {
    return manager_ != nullptr && manager_->MuteMicrophone(sessionId, mute);
}

bool EngineCallManager::muteSpeaker(const String& sessionId, bool mute) {
    return manager_ != nullptr && manager_->MuteSpeaker(sessionId, mute);
}

// After `stop` this returns false and leaves both outputs as the caller set them.
bool EngineCallManager::levels(const String& sessionId, int& input, int& output) {
    return manager_ != nullptr && manager_->GetLevels(sessionId, &input, &output);
}

// The options live in the context and not in the manager, so they can be set and read after `stop`
// too.
void EngineCallManager::setCallOptions(const VandrelCallOptions& options) { context_.SetCallOptions(options); }

VandrelCallOptions EngineCallManager::callOptions() const { return context_.CallOptions(); }

// The test must precede the relay, whose handler uses the manager without checking it.
bool EngineCallManager::onSession(const XmlElement& iq) { return manager_ != nullptr && relay_.Relay(iq); }

// The context and the callback base each hold the connection, so both are changed together;
// updating one alone would leave the other on the old connection.
void EngineCallManager::setNetwork(ZConnection* network) {
    context_.SetConnection(network);
    setConnection(network);
}

// A second call does nothing, which lets the destructor follow an explicit stop. The manager is
// not made again, so a stopped object stays stopped. The pointer is not locked: no other thread
// may be making requests meanwhile.
void EngineCallManager::stop() {
    // Destroying the manager joins its thread and drops every session without further events.
    manager_.reset();
}

// The caller shares ownership, so the session object stays alive while the pointer is held, even
// if the engine drops it.
std::shared_ptr<VandrelSession> EngineCallManager::session(const String& sessionId) {
    return manager_ != nullptr ? manager_->FindSession(sessionId) : nullptr;
}

// Audio and video calls share one controller event; the last argument is true for video.
void EngineCallManager::onVandrelIncomingVideoCall(const String& sessionId, const String& peer) {
    events_.onIncomingCall(sessionId, peer, true);
}

void EngineCallManager::onVandrelOutgoingVideoCall(const String& sessionId, const String& peer) {
    events_.onOutgoingCall(sessionId, peer, true);
}

void EngineCallManager::onVandrelVideoError(const String& sessionId, int reason, int detail) {
    events_.onVideoError(sessionId, reason, detail);
}

void EngineCallManager::onVandrelIncomingCall(const String& sessionId, const String& peer) {
    events_.onIncomingCall(sessionId, peer, false);
}

void EngineCallManager::onVandrelOutgoingCall(const String& sessionId, const String& peer) {
    events_.onOutgoingCall(sessionId, peer, false);
}

void EngineCallManager::onVandrelOutgoingAccepted(const String& sessionId, const String& peer) {
    events_.onOutgoingAccepted(sessionId, peer);
}

// Both directions end in the same controller event, since the session id already identifies the
// call announced earlier as incoming or outgoing.
void EngineCallManager::onVandrelIncomingEstablished(const String& sessionId, const String& peer) {
    events_.onEstablished(sessionId, peer);
}

void EngineCallManager::onVandrelOutgoingEstablished(const String& sessionId, const String& peer) {
    events_.onEstablished(sessionId, peer);
}

void EngineCallManager::onVandrelReleasedCall(const String& sessionId, const String& peer, int reason,
                                              int duration) {
    events_.onReleased(sessionId, peer, reason, duration);
}

// The engine's outgoing stanzas are handed to the controller's events for sending, on whichever
// engine thread asked.
void EngineCallManager::doIqSendResult(const String& iqId, const String& to) { events_.sendIqResult(iqId, to); }

void EngineCallManager::doIqSendSet(const String& to, const String& stanza) { events_.sendIqSet(to, stanza); }

void EngineCallManager::doIqSendError(const String& iqId, const String& to, const String& condition) {
    events_.sendIqError(iqId, to, condition);
}

String EngineCallManager::getJid() { return events_.ownJid(); }

namespace {

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    // Valid digits give 0 to 15, so -1 cannot be mistaken for one.
    return -1;
}

}  // namespace

std::optional<std::array<std::uint8_t, 16>> parseMediaKey(const String& hex) {
    const String text = hex.trim();
    // The exact length, checked after trimming, keeps every index below within 0 to 31.
    if (text.length() != 32) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> key{};
    for (int i = 0; i < 16; ++i) {
        const int high = hexDigit(text.charAt(2 * i));
        const int low = hexDigit(text.charAt(2 * i + 1));
        // One bad digit rejects the whole key, so a partly filled one is never returned.
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // The first digit of a pair is the high half: "1f" gives 1 * 16 + 15 = 31.
        key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return key;
}

std::optional<std::uint8_t> parseScrambleKey(const String& decimal) {
    const String text = decimal.trim();
    // Three digits at most keep the value within 999, so the sum below cannot overflow. Leading
    // zeros count towards the length: "007" gives 7, but "0255" is refused.
    if (text.isEmpty() || text.length() > 3) {
        return std::nullopt;
    }
    int value = 0;
    for (int i = 0; i < text.length(); ++i) {
        const char16_t c = text.charAt(i);
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c - u'0');
    }
    // "255" passes, while "256" is refused here instead of being cut to 0 by the cast.
    if (value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// The keys are handled independently, so a malformed one does not hold back the other.
void applyCallKeys(const ServiceEndpoints& endpoints, VandrelContext& context) {
    if (const auto key = parseMediaKey(endpoints.mediaKey)) {
        context.SetMediaKey(key->data());
    }
    // The test asks whether a number was parsed, not whether it is nonzero, so a configured 0 is
    // applied as well.
    if (const auto scramble = parseScrambleKey(endpoints.relayScrambleKey)) {
        SetScrambleKey(*scramble);
    }
}

}  // namespace quorvalen

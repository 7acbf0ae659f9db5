#pragma once

#include "app/CallManagerPort.h"
#include "call/VandrelCallbackWraper.h"
#include "call/VandrelManagerWraper.h"
#include "call/VandrelSessionRelay.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class VandrelContext;

namespace quorvalen {

struct ServiceEndpoints;

/// The call manager port over the call engine (`VandrelManagerWraper`): the engine's String-typed events go
/// to the controller's `CallEvents`, the session IQs of the XMPP thread go to the engine through its relay.
/// The per-call options are the context's, copied by each session when it is made and on the local accept.
///
/// Ownership: the context and the events are borrowed and outlive the manager. Constructing it starts the
/// engine's thread; `stop` (or the destructor) ends every session silently and joins the thread.
/// Threads: as `CallManagerPort`; the events run on the engine's threads.
class EngineCallManager final : public CallManagerPort, private VandrelCallbackWraper {
public:
    EngineCallManager(VandrelContext& context, CallEvents& events);
    ~EngineCallManager() override;
    EngineCallManager(const EngineCallManager&) = delete;
    EngineCallManager& operator=(const EngineCallManager&) = delete;

    bool call(const String& peer, const String& codec) override;
    bool videoCall(const String& peer, const String& audioCodec, const String& videoCodec) override;
    int accept(const String& sessionId, const String& codec) override;
    int videoAccept(const String& sessionId, const String& audioCodec, const String& videoCodec) override;
    int terminate(const String& sessionId) override;
    bool muteMicrophone(const String& sessionId, bool mute) override;
    bool muteSpeaker(const String& sessionId, bool mute) override;
    bool levels(const String& sessionId, int& input, int& output) override;
    void setCallOptions(const VandrelCallOptions& options) override;
    VandrelCallOptions callOptions() const override;
    bool onSession(const XmlElement& iq) override;
    void setNetwork(ZConnection* network) override;
    void stop() override;

    /// The engine's session of that id (shared), or null; for tests that look into a session.
    std::shared_ptr<VandrelSession> session(const String& sessionId);

private:
    // VandrelCallbackWraper: the engine's threads.
    void onVandrelIncomingVideoCall(const String& sessionId, const String& peer) override;
    void onVandrelOutgoingVideoCall(const String& sessionId, const String& peer) override;
    void onVandrelVideoError(const String& sessionId, int reason, int detail) override;
    void onVandrelUnused9(const String&) override {}
    void onVandrelUnused10(const String&) override {}
    void onVandrelIncomingCall(const String& sessionId, const String& peer) override;
    void onVandrelOutgoingCall(const String& sessionId, const String& peer) override;
    void onVandrelIncomingAccepted(const String&, const String&) override {}
    void onVandrelOutgoingAccepted(const String& sessionId, const String& peer) override;
    void onVandrelIncomingEstablished(const String& sessionId, const String& peer) override;
    void onVandrelOutgoingEstablished(const String& sessionId, const String& peer) override;
    void onVandrelReleasedCall(const String& sessionId, const String& peer, int reason, int duration) override;
    void onVandrelUnused11(const String&, const String&) override {}
    void doIqSendResult(const String& iqId, const String& to) override;
    void doIqSendSet(const String& to, const String& stanza) override;
    void doIqSendError(const String& iqId, const String& to, const String& condition) override;
    String getJid() override;

    VandrelContext& context_;
    CallEvents& events_;
    std::unique_ptr<VandrelManagerWraper> manager_;
    VandrelSessionRelay relay_;
};

/// The media key of the endpoints' "mediaKey": 32 hexadecimal digits; none for an empty or malformed value
/// (the engine's built-in key then stays).
std::optional<std::array<std::uint8_t, 16>> parseMediaKey(const String& hex);
/// The relays' scrambling byte of "relayScrambleKey": a decimal number from 0 to 255; none otherwise.
std::optional<std::uint8_t> parseScrambleKey(const String& decimal);
/// Gives the context the endpoints' media key and the process its relays' scrambling byte; a malformed value
/// leaves the built-in one.
void applyCallKeys(const ServiceEndpoints& endpoints, VandrelContext& context);

}  // namespace quorvalen

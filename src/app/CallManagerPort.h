#pragma once

#include "base/String.h"
#include "base/XmlElement.h"
#include "call/VandrelCallOptions.h"

class ZConnection;

namespace quorvalen {

/// What the call engine reports, as the controller receives it. Every operation runs on one of the engine's
/// threads (manager thread, session threads, the XMPP thread inside `onSession`): an implementation only
/// copies what it needs and posts to the UI thread, and never calls back into the manager from here.
class CallEvents {
public:
    virtual ~CallEvents() = default;
    /// A peer calls: a new session, ringing here.
    virtual void onIncomingCall(const String& sessionId, const String& peer, bool video) = 0;
    /// A call the user placed has its session now.
    virtual void onOutgoingCall(const String& sessionId, const String& peer, bool video) = 0;
    /// The peer answered a call the user placed.
    virtual void onOutgoingAccepted(const String& sessionId, const String& peer) = 0;
    /// The media of the call runs.
    virtual void onEstablished(const String& sessionId, const String& peer) = 0;
    /// The session is gone (reason: the engine's end reason code, 0 to 15).
    virtual void onReleased(const String& sessionId, const String& peer, int reason, int seconds) = 0;
    /// The session's video failed (code: the end reason's meaning); the session is not yet ended.
    virtual void onVideoError(const String& sessionId, int code, int extra) = 0;
    /// The engine asks for an IQ to be written on the XMPP stream: the acknowledgement of the peer's IQ,
    /// a set carrying our session element, or the error answer to the peer's IQ.
    virtual void sendIqResult(const String& iqId, const String& to) = 0;
    virtual void sendIqSet(const String& to, const String& sessionElement) = 0;
    virtual void sendIqError(const String& iqId, const String& to, const String& condition) = 0;
    /// The own full JID (may be called on any engine thread).
    virtual String ownJid() = 0;
};

/// The controller's view of the call manager, so that tests can put a scripted engine in its place.
///
/// Thread: UI thread for everything but `onSession`, which the XMPP thread calls. The engine's by-id
/// operations take the engine's own lock: a session released meanwhile is simply not found (0 or false).
class CallManagerPort {
public:
    virtual ~CallManagerPort() = default;
    /// Queues a voice call to the full JID; false when refused (the peer has a session already, or too many
    /// calls). The session is reported through `onOutgoingCall`.
    virtual bool call(const String& peer, const String& codec) = 0;
    /// The same for a video call.
    virtual bool videoCall(const String& peer, const String& audioCodec, const String& videoCodec) = 0;
    /// Answers an incoming session; 0 when no session has this id.
    virtual int accept(const String& sessionId, const String& codec) = 0;
    virtual int videoAccept(const String& sessionId, const String& audioCodec, const String& videoCodec) = 0;
    /// Ends the session (the release is reported later); 0 when no session has this id.
    virtual int terminate(const String& sessionId) = 0;
    /// False when no session has this id.
    virtual bool muteMicrophone(const String& sessionId, bool mute) = 0;
    virtual bool muteSpeaker(const String& sessionId, bool mute) = 0;
    /// The session's microphone and loudspeaker levels in percent of full scale (0 to 100), as the engine
    /// gives them; false when there is no such session (the values are then untouched).
    virtual bool levels(const String& sessionId, int& input, int& output) = 0;
    /// The modes the next call placed or accepted takes (each session keeps its own copy).
    virtual void setCallOptions(const VandrelCallOptions& options) = 0;
    virtual VandrelCallOptions callOptions() const = 0;
    /// A session IQ received on the XMPP thread; true when it was handed to the engine (an IQ set with a
    /// session element), which then answers it.
    virtual bool onSession(const XmlElement& iq) = 0;
    /// The network object (relays, remote log) the calls made from now on use; null until the first
    /// sign-in. The object stays valid as long as the program.
    virtual void setNetwork(ZConnection* network) = 0;
    /// Ends every call and stops the manager's thread; nothing reaches the events afterwards.
    virtual void stop() = 0;
};

/// A call manager that refuses every call (used while no call engine is built in).
class NullCallManager : public CallManagerPort {
public:
    bool call(const String&, const String&) override { return false; }
    bool videoCall(const String&, const String&, const String&) override { return false; }
    int accept(const String&, const String&) override { return 0; }
    int videoAccept(const String&, const String&, const String&) override { return 0; }
    int terminate(const String&) override { return 0; }
    bool muteMicrophone(const String&, bool) override { return false; }
    bool muteSpeaker(const String&, bool) override { return false; }
    bool levels(const String&, int&, int&) override { return false; }
    void setCallOptions(const VandrelCallOptions& options) override { options_ = options; }
    VandrelCallOptions callOptions() const override { return options_; }
    bool onSession(const XmlElement&) override { return false; }
    void setNetwork(ZConnection*) override {}
    void stop() override {}

private:
    VandrelCallOptions options_;
};

}  // namespace quorvalen

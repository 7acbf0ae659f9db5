#pragma once

#include "VandrelCallOptions.h"
#include "ZThread.h"

#include "base/ZMutex.h"
#include "base/ZString.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

class VandrelCallback;
class VandrelContext;
class VandrelSession;
class ZXmlElement;

/// The call engine's front object: the table of live call sessions (at most ten), the outgoing calls
/// queued for its own thread, the routing of accepts, hang-ups and mutes to the right session, and the
/// reading of the peer's session stanzas (`OnSession`).
///
/// Ownership: the context and the callback are not owned and outlive the manager. Sessions are shared:
/// the table holds one reference and `FindSession` hands out others; the manager thread drops an ended
/// session from the table only when the table holds its last reference, so a session is never destroyed
/// under a caller that is using it. Destroying the manager destroys its sessions without stanzas or
/// release notifications.
///
/// Threads: queuing, accepts, hang-ups and mutes from any thread (the UI's); `OnSession` on the XMPP
/// connection thread; calls are made and ended sessions removed on the manager's own thread. The sessions
/// mutex is re-entrant and held while callbacks run, so a callback may call `FindSession`.
class VandrelManager : public ZThread {
public:
    static constexpr int kMaxSessions = 10;
    /// Session texts longer than this are refused unread.
    static constexpr int kMaxSessionText = 64 * 1024;
    /// How long the manager thread rests between passes (milliseconds).
    static constexpr int kPassMs = 200;

    VandrelManager(VandrelContext& context, VandrelCallback* callback);
    ~VandrelManager() override;

    /// Queues an audio call to the peer's full JID with the wanted codec (may be empty) and the engine's
    /// current call options. The peer on success; null when the peer already has a session, or when
    /// sessions and queued calls together reach ten.
    const ZString* Call_S60(const ZString* peer, const ZString* codec);
    /// The same for a video call.
    const ZString* VCall_S60(const ZString* peer, const ZString* audioCodec, const ZString* videoCodec);

    /// Accepts an incoming call: the session's result, 0 when no session has this id.
    int Accept(const ZString& sessionId, const ZString& codec);
    int VAccept(const ZString& sessionId, const ZString& audioCodec, const ZString& videoCodec);
    /// Hangs up (reason 0, terminate stanza sent): the session's result, 0 when no session has this id.
    int Terminate(const ZString& sessionId);
    /// Mutes of a live session; false when no session has this id.
    bool MuteMicrophone(const ZString& sessionId, bool mute);
    bool MuteSpeaker(const ZString& sessionId, bool mute);
    /// The session's media levels; false (outs untouched) when no session has this id.
    bool GetLevels(const ZString& sessionId, int* input, int* output);

    /// Reads one session element the peer sent in an IQ of type set: text is the element's source (UTF-8),
    /// iqId, from and to the IQ's. Every IQ gets exactly one answer: the acknowledgement, or an error IQ
    /// when the stanza is refused. An initiate is refused (`resource-constraint`) when sessions and queued
    /// calls reach ten, and while a call from the same account (bare JID) is still ringing.
    void OnSession(const ZString& text, const ZString& iqId, const ZString& from, const ZString& to);

    /// The session with this id (case-insensitive), shared, or null.
    std::shared_ptr<VandrelSession> FindSession(const ZString& sessionId);
    /// Live sessions in the table, and calls waiting to be made.
    int CountSessions();
    int CountQueued();

    /// One pass of removal: drops the first ended session that nobody else holds. Runs on the manager
    /// thread; public so tests can drive it.
    void CheckSessions();

    /// Payload id and bitrate for a codec name (case-insensitive); 0 and 64000 for unknown names.
    static int PayloadId(const ZString& name);
    static int PayloadBitrate(const ZString& name);

protected:
    /// For a subclass: the manager thread stays suspended until the subclass is whole and resumes it.
    struct StartLater {};
    VandrelManager(VandrelContext& context, VandrelCallback* callback, StartLater);
    /// Ends the manager thread and waits for it; again does nothing. A subclass calls it from its own
    /// destructor, so that the thread never runs while the object is being taken apart.
    void StopThread();

    void Main() override;

private:
    struct QueuedCall {
        bool video = false;
        ZString peer;
        ZString audioCodec;
        ZString videoCodec;
        VandrelCallOptions options;
    };

    const ZString* queue(QueuedCall call, const ZString* result);
    /// The oldest queued call, now being made (`making_`); none when the queue is empty.
    std::optional<QueuedCall> takeQueued();
    /// Makes a queued call; false when it was refused.
    bool makeCall(const QueuedCall& call);
    static ZString NewSessionId();
    std::shared_ptr<VandrelSession> findLocked(const ZString& sessionId);
    /// The session of a call with that peer (full JID, case ignored) that has not ended; null when none.
    std::shared_ptr<VandrelSession> findByPeerLocked(const ZString& peer);
    bool addLocked(std::shared_ptr<VandrelSession> session);
    int countLocked() const;
    /// Whether an incoming call from the sender's account (bare JID) is still ringing.
    bool ringingFromLocked(const ZString& from) const;

    // The steps of OnSession, with the sessions mutex held.
    void refuse(const ZString& iqId, const ZString& to, const char* condition);
    void onInitiate(ZXmlElement& element, const ZString& sessionId, const ZString& iqId, const ZString& from);
    void onAccept(ZXmlElement& element, VandrelSession& session, const ZString& iqId, const ZString& from);
    void onCandidates(ZXmlElement& element, VandrelSession& session, bool transportInfo, const ZString& iqId,
                      const ZString& from);
    void onCandidate(ZXmlElement& candidate, VandrelSession& session);
    void sendCheck(VandrelSession& session, const ZString& address, const ZString& port,
                   const ZString& username, bool scrambled);

    VandrelContext& context_;
    VandrelCallback* callback_;
    ZMutex sessionsMutex_;
    std::shared_ptr<VandrelSession> sessions_[kMaxSessions];
    std::deque<QueuedCall> queued_;  // guarded by sessionsMutex_
    std::optional<ZString>
        making_;  // the peer of the call taken from the queue and being made; sessionsMutex_
    std::mutex stopMutex_;
    std::condition_variable stopWake_;
    bool stop_ = false;
};

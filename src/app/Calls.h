#pragma once

#include "app/CallManagerPort.h"
#include "app/CallOwner.h"
#include "app/CallStates.h"
#include "app/RosterElement.h"
#include "base/LocalTime.h"
#include "base/String.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quorvalen {

class CallQueue;
class ChatBlinkTarget;
class ChatWindowView;
class EventSounds;
class ToastStackView;
class XmppConnectionPort;

/// One call of the user's: placed, ringing here, answered or running.
struct CallInfo {
    RosterElementContainer contact;
    /// 0 ended by the user (the record waits for the engine's release), 1 ringing, 2 accepted, 3 established.
    int state = 0;
    bool incoming = false;
    bool video = false;
    /// The peer's full JID as the engine reports it; for a call placed, empty until its session is known.
    String peerJid;
    /// The engine's session; for a call placed, empty until the engine reports it.
    String sessionId;
    bool microphoneMuted = false;
    /// Microphone and loudspeaker muted because another call is the active one.
    bool onHold = false;
    /// The video error for which this program ended the call (0: none): its release names that error, not
    /// the local user.
    int videoError = 0;
};

/// What the calls concern asks of the controller. Thread: UI thread.
class CallsHost {
public:
    virtual ~CallsHost() = default;
    /// The contact of a JID, or null.
    virtual RosterElement* findCallContact(const String& jid) = 0;
    /// The contact of a JID, made outside the roster when missing. Never null.
    virtual RosterElement* findOrCreateCallContact(const String& jid) = 0;
    /// Shows the contact anew: its row, its chat window's caption, rows and video area.
    virtual void refreshCallContact(RosterElement* contact) = 0;
    /// The contact's chat window, made (hidden) when missing; null when none can be made.
    virtual ChatWindowView* callChatView(RosterElement* contact) = 0;
    virtual void showCallChatView(RosterElement* contact, bool activate) = 0;
    virtual void appendCallLine(ChatWindowView& view, const String& text, std::uint32_t colour) = 0;
    virtual void setCallChatFlashing(ChatBlinkTarget* view, bool flash) = 0;
    /// The current connection, or null.
    virtual XmppConnectionPort* callConnection() const = 0;
    /// Whether the connection is signed in and ready: a call's signalling reaches the peer only then.
    virtual bool callConnectionReady() const = 0;
};

/// What the calls concern works with (borrowed; each must outlive it).
struct CallServices {
    CallQueue* queue = nullptr;
    /// Null: no sounds.
    EventSounds* sounds = nullptr;
    /// Null: no toasts.
    ToastStackView* toasts = nullptr;
    /// The own service's XMPP domain (its peers' video is always encrypted).
    String serviceDomain;
    /// Local time in seconds for the history lines; empty uses the clock.
    std::function<LocalTime()> localTime;
    /// A call's transport failed (release reason 3): the relays are probed again; empty does nothing.
    std::function<void()> probeRelays;
    /// A call of the user's was released (the balance may have changed); empty does nothing.
    std::function<void()> afterCall;
    /// The device behind an end reason or video error (the sound output for 13, the microphone for 14, the
    /// camera for 11) and what went wrong with it ("<device>: <error>"); empty when not known, as is an
    /// empty function.
    std::function<String(int reason)> deviceFailure;
};

/// The user's voice and video calls: placing, answering, muting, holding and ending them, the engine's events
/// and the session IQs both ways. Records are matched to the engine's events by session id only, so a
/// second call from a contact never takes the place of the first one's record. What the windows show of the
/// calls is read through the `CallStates` base.
///
/// Thread: UI thread, except the `CallEvents` operations (the engine's threads), which only copy and post.
/// Ownership: owns the records; borrows the host, the services and the manager (set by `setManager`, which
/// must be stopped before this concern goes).
class Calls final : public CallStates, public CallEvents {
public:
    static constexpr std::uint32_t kGrey = 0x777777;
    static constexpr std::uint32_t kRed = 0xC00000;
    /// The end reasons and the video error that a device of this machine causes.
    static constexpr int kCameraAccessError = 11;
    static constexpr int kPlayAudioError = 13;
    static constexpr int kRecordAudioError = 14;

    Calls(CallServices services, CallsHost& host);
    ~Calls() override;
    Calls(const Calls&) = delete;
    Calls& operator=(const Calls&) = delete;

    void setManager(CallManagerPort* manager) { manager_ = manager; }

    // The user's operations; each does nothing when its precondition fails.
    void startVoiceCall(RosterElement* contact);
    void startVideoCall(RosterElement* contact);
    /// A voice call to that full JID (a dial-pad number at its gateway, a resource chosen by hand): the
    /// JID's contact (made outside the roster when missing, able to take voice calls) gets its chat window
    /// shown and the call, unless it has a call already.
    void startVoiceCallTo(const String& fullJid);
    void acceptCall(RosterElement* contact);
    /// Hangs up, cancels or ignores every call of the contact that is not ended yet.
    void endCall(RosterElement* contact);
    void toggleMute(RosterElement* contact);
    void makeCallActive(RosterElement* contact);
    /// Ends every call (signing off), each with its history line, a call placed a moment ago whose session's
    /// report is still on its way included; the session IQs the engine has handed over by then, its
    /// terminates among them, are written to the connection before this returns, so the caller may close
    /// the stream right after.
    void endAllCalls();
    /// Writes the session IQs the engine has handed over and that are not written yet, in the order it
    /// handed them over, to the current connection (dropped without one).
    void sendSessionIqs();
    /// Whether the contact's call is incoming or muted: its window keeps flashing when activated.
    bool callKeepsFlashing(const RosterElement* contact) const;

    /// The own full JID the engine announces (set when signed in, cleared when signed off).
    void setOwnJid(const String& jid);

    // CallStates
    std::optional<CallState> callOf(const RosterElement* contact) const override;
    bool levels(const String& sessionId, int& input, int& output) const override;

    // CallEvents (the engine's threads).
    void onIncomingCall(const String& sessionId, const String& peer, bool video) override;
    void onOutgoingCall(const String& sessionId, const String& peer, bool video) override;
    void onOutgoingAccepted(const String& sessionId, const String& peer) override;
    void onEstablished(const String& sessionId, const String& peer) override;
    void onReleased(const String& sessionId, const String& peer, int reason, int seconds) override;
    void onVideoError(const String& sessionId, int code, int extra) override;
    void sendIqResult(const String& iqId, const String& to) override;
    void sendIqSet(const String& to, const String& sessionElement) override;
    void sendIqError(const String& iqId, const String& to, const String& condition) override;
    String ownJid() override;

    // The handlers the events post (UI thread); public so tests can run them in order.
    void handleIncomingCall(const String& sessionId, const String& peer, bool video);
    void handleOutgoingCall(const String& sessionId, const String& peer);
    void handleOutgoingAccepted(const String& sessionId);
    void handleEstablished(const String& sessionId);
    void handleReleased(const String& sessionId, int reason);
    void handleVideoError(const String& sessionId, int code);

    /// Every record, oldest first.
    const std::vector<std::unique_ptr<CallInfo>>& records() const { return calls_; }
    /// The contact's newest record, or null.
    CallInfo* callFor(const RosterElement* contact) const;
    CallInfo* callBySession(const String& sessionId) const;

    /// The name of an end reason as the history lines show it ("EndedByRemoteUser").
    static String reasonName(int reason);
    /// The text of a video error code.
    static String videoErrorText(int code);

private:
    void post(const char* name, std::function<void()> handler);
    String now() const;
    void line(RosterElement* contact, const String& text, std::uint32_t colour);
    /// A call placed: the record, the ringing tone and the line, or the refusal's red line.
    void place(RosterElement* contact, const String& target, bool video);
    /// The red line that names the sound device or camera behind an end reason or video error, for the
    /// reasons that have one.
    void deviceLine(RosterElement* contact, int reason);
    /// Ends one record at the user's request (its line, the session terminated).
    void endOne(CallInfo& call);
    /// The session's call for an event of the engine; null when there is none, or when the user ended it
    /// (its session is then ended again).
    CallInfo* liveCallOf(const String& sessionId);
    /// The engine's report of a placed call's session, unless a sign-off has taken it already.
    void takeOutgoingReport(const String& sessionId);
    /// Keeps a session IQ for `sendSessionIqs` (any thread) and posts its writing.
    void queueSessionIq(std::function<void(XmppConnectionPort&)> write);
    /// The first held call that is not ended, or null.
    CallInfo* findHeldCall() const;
    void resumeHeldCall();
    void removeRecord(const CallInfo* call);
    /// Stops the sounds, then rings again for a call that still rings (the newest).
    void updateRinging();
    void closeToasts(RosterElement* contact);
    void stopFlashing(RosterElement* contact);

    CallServices services_;
    CallsHost& host_;
    CallManagerPort* manager_ = nullptr;
    /// While every call ends at once, no held call is resumed in between.
    bool endingAll_ = false;
    std::vector<std::unique_ptr<CallInfo>> calls_;
    mutable std::mutex jidMutex_;
    String ownJid_;
    /// The session IQs the engine handed over, not written yet. The engine hands them over on any thread,
    /// the UI thread's hang-ups among them; they are written on the UI thread, where the connection is
    /// known.
    std::mutex outboxMutex_;
    std::deque<std::function<void(XmppConnectionPort&)>> outbox_;
    /// The sessions (id, peer) of calls placed that the engine reported and the UI thread has not taken
    /// yet: a sign-off takes them at once, so that their sessions end too.
    std::mutex reportedMutex_;
    std::vector<std::pair<String, String>> reported_;
    /// Last, so records still queued for this concern are dropped unrun when it goes.
    CallOwner owner_;
};

}  // namespace quorvalen

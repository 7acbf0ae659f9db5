#pragma once

#include "VandrelAnnouncement.h"
#include "VandrelAudioLink.h"
#include "VandrelCallOptions.h"
#include "VandrelCandidateTables.h"
#include "VandrelMYCandidate.h"
#include "VandrelPayloadTables.h"
#include "VandrelVideoLink.h"
#include "ZThread.h"

#include "base/ZMutex.h"
#include "base/ZString.h"
#include "net/AbortSignal.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class UDPSTUNSocket;
class VandrelCallback;
class VandrelContext;
class VandrelMedia;

/// One voice or video call with one peer: its payload types and candidates, its own candidates and media
/// sockets, its media, and its thread, which announces the own candidates, learns the public and relayed
/// addresses from the engine's servers, switches to them as time passes, and ends the call on time-outs
/// and device errors.
///
/// States: 0 new, 1 incoming initiate not answered, 2 initiate sent, 3 accepted here, 4 accepted by the
/// peer, 5 incoming established, 6 outgoing established, 7 ended. The state is atomic; `Terminate` ends
/// a call exactly once whoever races to end it.
///
/// Ownership: made with `Make` and shared (the manager's table and any caller that is using it); the last
/// owner's release stops the thread, then the media. The context and callback outlive the session.
/// Threads: the constructor on the thread that makes the call (it never waits for a server); `Accept`,
/// `VAccept`, `Terminate` and the mutes on any thread. The session mutex (`Mutex`) guards the tables and
/// the own candidates' addresses, which the session thread fills in while it gathers.
class VandrelSession : public ZThread {
public:
    static constexpr int kStateNew = 0;
    static constexpr int kStateIncoming = 1;
    static constexpr int kStateOutgoing = 2;
    static constexpr int kStateAcceptedHere = 3;
    static constexpr int kStateAcceptedByPeer = 4;
    static constexpr int kStateIncomingEstablished = 5;
    static constexpr int kStateOutgoingEstablished = 6;
    static constexpr int kStateEnded = 7;

    /// The session for initiator, peer and session id (UTF-8), audio or video. A video session whose video
    /// socket cannot be made is ended at once with reason 7 and no stanza.
    static std::shared_ptr<VandrelSession> Make(VandrelContext& context, VandrelCallback* callback,
                                                const ZString& initiator, const ZString& peer,
                                                const ZString& sessionId, bool isVideo);
    VandrelSession(VandrelContext& context, VandrelCallback* callback, const ZString& initiator,
                   const ZString& peer, const ZString& sessionId, bool isVideo);
    ~VandrelSession() override;

    /// Accepts an incoming audio call (state 1 only) with the wanted codec: starts the media with the codec
    /// the choice picks and sends the accept naming it. 1 accepted; 0 in any other state, or when the media
    /// could not start (the call is then ended with reason 6 and a terminate).
    int Accept(const ZString& codec);
    /// The same for an incoming video call; the video codec is chosen from the peer's offer.
    int VAccept(const ZString& audioCodec, const ZString& videoCodec);
    /// Ends the call: the terminate stanza unless skipStanza, then `OnReleasedCall` with the duration in
    /// whole seconds since establishment (0 if never). 1 ended now, 0 already ended (nothing sent or told).
    int Terminate(int reason, bool skipStanza);
    /// Starts the media with the codec chosen for the wanted one (also on the peer's accept). 1 started or
    /// already running, 0 when it could not start.
    int StartMediaStreams();
    /// Mute switches; asked before the media exists they are kept and applied when it starts.
    void MuteMicrophone(bool mute);
    void MuteSpeaker(bool mute);
    /// The media's input and output levels, 0 to 100 (outs untouched without media).
    void GetLevels(int* input, int* output);

    int State() const { return state_.load(); }
    /// For the manager (2 after an initiate is sent) and the parser (1 for an incoming initiate). An ended
    /// session stays ended.
    void SetState(int state);
    /// The peer accepted our initiate: state 2 becomes 4 and the acceptance time starts.
    bool PeerAccepted();
    /// A peer candidate was elected: 3 becomes 5, 4 becomes 6, the established time starts.
    bool Established();
    /// Takes the call back to where an outgoing call stands once its initiate is out (state 2), whatever
    /// the peer's stanzas did since: its payload types, candidates, RTCP endpoint and what the links learnt
    /// of it are forgotten, an end is undone, the media is made afresh (the old one stopped) and the call's
    /// clock starts again. The own candidates, the sockets and the session thread stay. For a fuzz target
    /// that plays many peer stanzas against one call, each from the same start; no call of a running
    /// engine is ever rewound (its peer would see an ended call come back). No other thread may accept,
    /// end or mute the call meanwhile; the session thread may run.
    void Rewind();
    /// A connectivity answer arrived on the audio (video) socket.
    void MarkRtpReceived();
    void MarkVideoRtpReceived();

    const ZString& SessionId() const { return session_id_; }
    const ZString& Initiator() const { return initiator_; }
    const ZString& PeerJid() const { return peer_jid_; }
    bool IsVideo() const { return is_video_; }
    /// True once the session thread has finished asking the servers: the media may read the sockets.
    bool GatheringDone() const { return gatheringDone_.load(); }
    /// The call's mode switches (a copy).
    VandrelCallOptions Options();
    /// The codec an outgoing call wants, chosen again from the peer's accept.
    void SetWantedCodec(const ZString& codec);
    /// The video codec the peer's accept chose: 1 for H.264, 0 for anything else.
    void SetVideoCodec(int codec) { videoCodec_ = codec; }
    /// The peer's RTCP endpoint and user name from its latest "rtcp" candidate of type stun or relay. Call
    /// with the session mutex held.
    void SetPeerRtcp(const ZString& address, const ZString& port, const ZString& username);
    const ZString& PeerRtcpAddress() const { return rtcp_address_; }
    const ZString& PeerRtcpPort() const { return rtcp_port_; }
    const ZString& PeerRtcpUsername() const { return rtcp_username_; }
    /// The modes of a call queued earlier replace those the session copied when it was made.
    void SetOptions(const VandrelCallOptions& options);
    /// The peer's stanza lowers a mode; a higher value is ignored.
    void LowerOptions(const VandrelCallOptions& peer);
    /// 1 when the video codec is H.264, 0 for H.263 (set by the video accept).
    int VideoCodec() const { return videoCodec_.load(); }

    ZMutex& Mutex() { return mutex_; }
    VandrelPayloadTables& Payloads() { return payloads_; }
    VandrelCandidateTables& Candidates() { return candidates_; }
    VandrelMYCandidate* MyCandidate() { return my_candidate_.get(); }
    VandrelMYCandidate* MyVideoCandidate() { return my_video_candidate_.get(); }
    UDPSTUNSocket* Socket() { return rtp_socket_.get(); }
    UDPSTUNSocket* VideoSocket() { return rtp_video_socket_.get(); }
    /// What the video send and receive threads share about the peer (the elected video candidate, the
    /// verified address, the SSRC, the checks sent); guarded by `Mutex`.
    VandrelVideoLink& VideoLink() { return video_link_; }
    /// What the audio send and receive threads share about the peer (the elected audio candidate, the
    /// checks sent, the verified addresses, the counters); guarded by `Mutex`.
    VandrelAudioLink& AudioLink() { return audio_link_; }
    VandrelContext& Context() { return context_; }
    VandrelCallback* Callback() { return callback_; }

    /// Passes the session thread has made (tests wait on it).
    uint64_t Passes() const { return passes_.load(); }
    uint64_t StartTime() const { return start_time_.load(); }
    uint64_t AcceptTime() const { return accept_time_.load(); }
    uint64_t EstablishedTime() const { return established_time_.load(); }

protected:
    void Main() override;

private:
    void makeAudioCandidate();
    bool makeVideoCandidate();
    /// Asks the STUN and relay servers for the sockets' public and relayed addresses.
    void gather();
    bool stopping();
    int acceptCall(const ZString& codec, const ZString* videoCodec);
    /// One pass of the thread: false once the call is ended.
    bool pass(bool* stunAdded, bool* relayAdded, bool* announceAudio);
    /// The release reason of a failed playback or capture device, 0 while both work.
    int deviceFailure();
    void endWith(int reason);
    /// LOCAL->STUN and STUN->TURN for one own candidate; true when it moved.
    bool switchCandidate(VandrelMYCandidate* candidate, uint64_t now, const char* kind);
    void announceAudio(bool stunAdded, bool relayAdded);
    void announceVideo();
    void announce(const std::vector<VandrelAnnouncement::Stanza>& stanzas);
    void send(const ZString& stanza);
    bool sleepOrStop();
    /// Media start with the media lock held.
    int startMediaLocked();

    VandrelContext& context_;
    VandrelCallback* callback_;
    const ZString session_id_;
    const ZString initiator_;
    const ZString peer_jid_;
    const bool is_video_;
    ZMutex mutex_;
    VandrelPayloadTables payloads_;
    VandrelCandidateTables candidates_;
    ZString rtcp_address_;  // the peer's RTCP endpoint, guarded by mutex_
    ZString rtcp_port_;
    ZString rtcp_username_;
    std::atomic<int> state_{kStateNew};
    std::atomic<bool> ended_{false};
    std::atomic<uint64_t> start_time_;
    std::atomic<uint64_t> established_time_{0};
    std::atomic<uint64_t> accept_time_{0};
    std::atomic<uint64_t> last_rtp_received_;
    std::atomic<uint64_t> last_video_rtp_received_;
    std::atomic<bool> gatheringDone_{false};
    std::atomic<uint64_t> passes_{0};
    std::atomic<int> videoCodec_{0};
    std::unique_ptr<VandrelMYCandidate> my_candidate_;
    std::unique_ptr<VandrelMYCandidate> my_video_candidate_;
    std::unique_ptr<UDPSTUNSocket> rtp_socket_;
    std::unique_ptr<UDPSTUNSocket> rtp_video_socket_;
    VandrelVideoLink video_link_;
    VandrelAudioLink audio_link_;

    // Media: made once (again by a rewind), started once; the lock orders accepts, media start, mutes and
    // the session thread's look at the devices.
    ZMutex mediaMutex_;
    std::unique_ptr<VandrelMedia> media_;
    ZString pref_codec_;
    VandrelCallOptions options_;
    bool mediaStarted_ = false;
    int microphoneMute_ = -1;
    int speakerMute_ = -1;

    // Orders every stanza against the terminate: nothing built before a hang-up on another thread
    // goes out after its terminate. Taken last: only the callback's send runs under it.
    std::mutex sendMutex_;

    std::mutex stopMutex_;
    std::condition_variable stopWake_;
    bool stop_ = false;
    /// Raised with stop_: ends a wait for the STUN and relay servers.
    AbortSignal stopSignal_;
};

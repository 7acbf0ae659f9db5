/*
 * Runs one call from its making to its release. The constructor builds media, sockets and own
 * candidates, then resumes the session thread, whose passes end the call on a failed device or a
 * time limit, move to newly learnt addresses and announce candidates. Accepts, mutes and hang-ups
 * arrive on other threads. mediaMutex_ guards the media, options and mutes, mutex_ the tables and
 * own addresses, sendMutex_ the order of stanzas against the terminate; where two are held,
 * mediaMutex_ is taken first. Once ended, a call leaves that state only through `Rewind`.
 */
#include "VandrelSession.h"

#include "VandrelAnnouncement.h"
#include "VandrelCallback.h"
#include "VandrelContext.h"
#include "VandrelGathering.h"
#include "VandrelMedia.h"
#include "VandrelMediaFactory.h"
#include "VandrelReleaseReason.h"
#include "VandrelStanzas.h"

#include "net/UDPSTUNSocket.h"
#include "net/ZConnection.h"
#include "net/ZLogger.h"

#include <chrono>
#include <cstring>
#include <string>

namespace {

// Delays and spacings count in units of the context's clock. The STUN and relay delays serve
// twice: from the accept in `pass`, and from the start of the call in `switchCandidate`.
constexpr uint64_t kStunDelay = 1000000;
constexpr uint64_t kRelayDelay = 4000000;
constexpr uint64_t kAudioSpacing = 1500000;
constexpr uint64_t kVideoSpacing = 1500000;
constexpr uint64_t kEstablishedVideoSpacing = 2000000;
constexpr int kSocketReadTimeout = 1000000;

// Relies on the numbering: a state between these two bounds counts as in call, so one added inside
// the range gets the silence limit and the address switching too.
bool inCall(int state) {
    return state >= VandrelSession::kStateAcceptedHere && state <= VandrelSession::kStateOutgoingEstablished;
}

}  // namespace

std::shared_ptr<VandrelSession> VandrelSession::Make(VandrelContext& context, VandrelCallback* callback,
                                                     const ZString& initiator, const ZString& peer,
                                                     const ZString& sessionId, bool isVideo) {
    return std::make_shared<VandrelSession>(context, callback, initiator, peer, sessionId, isVideo);
}

VandrelSession::VandrelSession(VandrelContext& context, VandrelCallback* callback, const ZString& initiator,
                               const ZString& peer, const ZString& sessionId, bool isVideo)
    : ZThread(kPriorityNormal, "VandrelSession"),
      context_(context),
      callback_(callback),
      session_id_(sessionId),
      initiator_(initiator),
      peer_jid_(peer),
      is_video_(isVideo),
      payloads_(context.Connection()),
      start_time_(context.Clock().Now()),
      last_rtp_received_(start_time_.load()),
      last_video_rtp_received_(start_time_.load()),
      options_(context.CallOptions()) {
    // Without a callback no media, socket or candidate is made and the thread is not resumed.
    // `send` and `Terminate` use the callback unchecked, so they need a session made with one.
    if (callback_ == nullptr) {
        return;
    }
    ZConnection* connection = context_.Connection();
    ZLog(connection, "VandrelSession  Creating AEC\n");
    media_ = context_.MediaFactory().CreateMedia(*this);
    makeAudioCandidate();
    // The audio candidate comes first because the video one may borrow its first local address. On
    // failure the release is reported from inside this constructor, and the resumed thread finds
    // the ended state and makes no pass.
    if (is_video_ && !makeVideoCandidate()) {
        ZLog(connection, "VandrelSession() cannot create VandrelMYCandidate for video!\n");
        Terminate(EndedByInitFailed, true);
        ResumeThread();
        return;
    }
    media_->SetSharedKey(context_.MediaKey());
    ZLog(connection, "VandrelManager::SetSharedKey() New shared key successfully set\n");
    // Stamped again so that the time spent making media and sockets does not count as the peer's
    // silence; start_time_ stays, so the ring limit includes it.
    const uint64_t now = context_.Clock().Now();
    last_rtp_received_ = now;
    last_video_rtp_received_ = now;
    ResumeThread();
}

VandrelSession::~VandrelSession() {
    ZLog(context_.Connection(), "~VandrelSession() Waiting session thread to terminate...\n");
    {
        // Set under the mutex `sleepOrStop` waits with; otherwise the flag could change between
        // its test and its sleep, and the wake-up would be missed.
        std::lock_guard<std::mutex> lock(stopMutex_);
        stop_ = true;
    }
    stopWake_.notify_all();
    // A thread asking a silent server for its addresses is woken too: the owner that lets the session go
    // (a hang-up, the program's exit) is not kept waiting for the server's time-out.
    stopSignal_.Raise();
    JoinThread();
    ZLog(context_.Connection(), "~VandrelSession() Session thread awaited!\n");
    // The media threads read the sockets and candidates, so they go first.
    media_.reset();
    ZLog(context_.Connection(), "~VandrelSession()  destructed!\n");
}

void VandrelSession::makeAudioCandidate() {
    ZConnection* connection = context_.Connection();
    ZLog(connection, "VandrelSession  Creating STUN socket[%d]\n", 0);
    my_candidate_ =
        std::make_unique<VandrelMYCandidate>("", "", "udp", "1", "local", "0", "0", context_.Clock().Now());
    // 0 means never sent, which lets the first announcement past the spacing test in `pass`.
    my_candidate_->last_sent_time = 0;
    my_candidate_->c_username = VandrelMYCandidate::MakeOwnName("AUDI");
    rtp_socket_ = std::make_unique<UDPSTUNSocket>(connection, context_.BindAddress().c_str());
    rtp_socket_->SetScrambling(context_.ScrambledServers());
    ZString localAddress;
    rtp_socket_->GetLocalSocketAddress(&localAddress, &my_candidate_->local_port);
    ZLog(connection, "VandrelSession  GetLocalSocketAddress %s:%s\n", localAddress.c_str(),
         my_candidate_->local_port.c_str());
    my_candidate_->local_addresses =
        context_.HasAddressSource() ? context_.LocalAddresses() : rtp_socket_->GetInterfaceAddressList();
    for (size_t i = 0; i < my_candidate_->local_addresses.size(); ++i) {
        ZLog(connection, "VandrelSession  LOCAL[%d]: my local address = %s:%s\n", static_cast<int>(i),
             my_candidate_->local_addresses[i].c_str(), my_candidate_->local_port.c_str());
    }
    // A video call announces the audio socket as one address that moves on like the video candidate's;
    // it starts on the first local address.
    if (is_video_ && !my_candidate_->local_addresses.empty()) {
        my_candidate_->c_address = my_candidate_->local_addresses.front().c_str();
        my_candidate_->c_port = my_candidate_->local_port;
    }
    rtp_socket_->SetReadTimeout(kSocketReadTimeout);
}

bool VandrelSession::makeVideoCandidate() {
    ZConnection* connection = context_.Connection();
    ZLog(connection, "VandrelSession  Creating STUN video socket\n");
    rtp_video_socket_ = std::make_unique<UDPSTUNSocket>(connection, context_.BindAddress().c_str());
    rtp_video_socket_->SetScrambling(context_.ScrambledServers());
    rtp_video_socket_->SetReadTimeout(kSocketReadTimeout);
    ZString address;
    ZString port;
    if (!rtp_video_socket_->IsReady() || rtp_video_socket_->GetLocalSocketAddress(&address, &port) != 0) {
        return false;
    }
    // A socket bound to every interface reports 0.0.0.0, which no peer can send to: the first local
    // address stands for it.
    if (std::strcmp(address.c_str(), "0.0.0.0") == 0 && !my_candidate_->local_addresses.empty()) {
        address = my_candidate_->local_addresses.front().c_str();
    }
    ZLog(connection, "VandrelSession  LOCAL: my video local address = %s:%s\n", address.c_str(),
         port.c_str());
    my_video_candidate_ = std::make_unique<VandrelMYCandidate>(address, port, "udp", "1", "local", "0", "0",
                                                               context_.Clock().Now());
    my_video_candidate_->last_sent_time = 0;
    my_video_candidate_->c_username = VandrelMYCandidate::MakeOwnName("VIDE");
    return my_video_candidate_->valid != 0;
}

// Runs on the session thread, so no pass and no time limit is checked while the servers are asked.
// mutex_ is taken just to store the results, which leaves the tables usable by other threads
// during the wait.
void VandrelSession::gather() {
    VandrelGathering gathering(context_.Connection(), stopSignal_);
    const VandrelGathering::Addresses audio = gathering.GatherAudio(*rtp_socket_);
    {
        std::lock_guard<ZMutex> lock(mutex_);
        my_candidate_->stun_address = audio.stun_address;
        my_candidate_->stun_port = audio.stun_port;
        my_candidate_->relay_address = audio.relay_address;
        my_candidate_->relay_port = audio.relay_port;
    }
    if (my_video_candidate_ != nullptr) {
        const VandrelGathering::Addresses video = gathering.GatherVideo(*rtp_video_socket_);
        std::lock_guard<ZMutex> lock(mutex_);
        VandrelMYCandidate& own = *my_video_candidate_;
        own.stun_address = video.stun_address;
        own.stun_port = video.stun_port;
        own.relay_address = video.relay_address;
        own.relay_port = video.relay_port;
        // Google's web client is reached through the relay only. Without a relayed address the candidate
        // stays where it is rather than announcing an empty address.
        if (std::strstr(peer_jid_.c_str(), "/gmail") != nullptr && video.relay_address.length > 0) {
            // With the relay in both places, the later LOCAL->STUN step announces the relayed
            // address again as type stun with the next generation, and the emptied relay address
            // leaves STUN->TURN nothing to do.
            own.c_address = video.relay_address;
            own.c_port = video.relay_port;
            own.stun_address = video.relay_address;
            own.stun_port = video.relay_port;
            own.relay_address = "";
        }
    }
    // Set after the last server answer has been read, since two readers on one socket would take
    // each other's packets.
    gatheringDone_ = true;
}

bool VandrelSession::stopping() {
    std::lock_guard<std::mutex> lock(stopMutex_);
    return stop_;
}

bool VandrelSession::sleepOrStop() {
    std::unique_lock<std::mutex> lock(stopMutex_);
    // The predicate sends a spurious wake-up back to waiting for the rest of the 100 ms; only
    // stop_ cuts the pause short.
    stopWake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_; });
    return !stop_;
}

void VandrelSession::Main() {
    if (stopping()) {
        return;
    }
    bool stunAdded = false;
    bool relayAdded = false;
    bool announce = true;
    bool gathered = false;
    do {
        // Nothing is announced before the call exists for the peer: the maker sets the state once the
        // initiate is sent (or the peer's initiate is read), and candidates ahead of it would be refused.
        if (state_.load() == kStateNew) {
            ++passes_;
            // In a do-while this jumps to the condition, so a call not yet announced still rests
            // between looks and still notices a stop.
            continue;
        }
        // An ended call is left alone (only a rewind brings it back).
        if (state_.load() != kStateEnded) {
            const bool running = pass(&stunAdded, &relayAdded, &announce);
            // The first announcement (local addresses) goes out before the servers are asked; the media
            // socket has a single reader, so the receive thread waits for the end of gathering.
            if (running && !gathered) {
                // Asked once in the thread's life: after a `Rewind` the same sockets and own
                // candidates stay in use.
                gathered = true;
                gather();
                continue;
            }
        }
        // Reached when the first pass ended the call or found it ended. The servers are then not
        // asked, but gathering counts as done so that a waiting receive thread is not held back.
        if (!gathered) {
            gathered = true;
            gatheringDone_ = true;
        }
        ++passes_;
    } while (sleepOrStop());
    ZLog(context_.Connection(), "VandrelSession::Main   Thread terminated!\n");
}

void VandrelSession::endWith(int reason) {
    Terminate(reason, false);
}

// True while the call goes on. The state is read once near the top, so an accept that arrives
// during a pass takes effect in the next one; only the ended state is looked at again. Tests that
// can end the call come before switching and announcing, so nothing is announced for a call that
// has just timed out.
bool VandrelSession::pass(bool* stunAdded, bool* relayAdded, bool* announce) {
    ZConnection* connection = context_.Connection();
    if (const int failure = deviceFailure()) {
        endWith(failure);
        return false;
    }
    const uint64_t now = context_.Clock().Now();
    const int state = state_.load();
    const uint64_t started = start_time_.load();
    // The state tells who failed to answer. A call already accepted matches neither case and goes
    // on to the silence test.
    if (ElapsedSince(now, started) >= context_.RingLimit()) {
        if (state == kStateOutgoing) {
            ZLog(connection, "Remote did not answer!\n");
            endWith(EndedByRemoteNoAnswer);
            return false;
        }
        if (state == kStateNew || state == kStateIncoming) {
            ZLog(connection, "Local did not answer!\n");
            endWith(EndedByLocalNoAnswer);
            return false;
        }
    }
    // The receive thread stamps each answer as it comes, also between the reading of `now` above and this.
    const uint64_t lastAnswer = last_rtp_received_.load();
    // The stamp can therefore be later than `now`, and a plain unsigned subtraction would wrap to
    // a huge silence and end a live call.
    const uint64_t silence = ElapsedSince(now, lastAnswer);
    const uint64_t silenceLimit = context_.SilenceLimit();
    if (inCall(state) && silence >= silenceLimit) {
        ZLog(connection,
             "No pingable candidates for too long! state = %d, curtime = %llu, last_rtp_received = %llu, d = "
             "%llu, "
             "def = %llu\n",
             state, static_cast<unsigned long long>(now), static_cast<unsigned long long>(lastAnswer),
             static_cast<unsigned long long>(silence), static_cast<unsigned long long>(silenceLimit));
        endWith(EndedByTransportFail);
        return false;
    }
    const uint64_t accepted = accept_time_.load();
    // Each flag rises once and asks for one more audio announcement. Accepted at 10000000, the
    // call adds STUN from 11000000 and the relay from 14000000.
    if (!*stunAdded && accepted != 0 && ElapsedSince(now, accepted) >= kStunDelay && inCall(state)) {
        ZLog(connection, "VandrelSession::Main() ADD STUN CANDIDATE\n");
        *stunAdded = true;
        *announce = true;
    }
    if (!*relayAdded && accepted != 0 && ElapsedSince(now, accepted) >= kRelayDelay && inCall(state)) {
        ZLog(connection, "VandrelSession::Main() ADD TURN CANDIDATE\n");
        *relayAdded = true;
        *announce = true;
    }
    if (inCall(state)) {
        switchCandidate(my_video_candidate_.get(), now, "video");
        // An audio call's candidate is not moved: a move would empty the STUN and relay addresses
        // that `announceAudio` still needs when the two flags rise.
        if (is_video_) {
            switchCandidate(my_candidate_.get(), now, "audio");
        }
    }
    // A hang-up on another thread may have ended the call during this pass: no announcement is built for
    // it (`send` is what keeps one built just before the hang-up from following the terminate).
    if (state_.load() == kStateEnded) {
        return false;
    }
    if (*announce) {
        *announce = false;
        if (my_candidate_ != nullptr &&
            (my_candidate_->last_sent_time == 0 || now - my_candidate_->last_sent_time >= kAudioSpacing)) {
            announceAudio(*stunAdded, *relayAdded);
            my_candidate_->last_sent_time = now;
        }
    }
    if (my_video_candidate_ != nullptr) {
        const bool established = state == kStateIncomingEstablished || state == kStateOutgoingEstablished;
        // Video does not wait for the announce flag: its candidate is repeated at this spacing,
        // while ringing as well, so the peer learns of each address switch from the next repeat.
        const uint64_t spacing = established ? kEstablishedVideoSpacing : kVideoSpacing;
        if (my_video_candidate_->last_sent_time == 0 ||
            now - my_video_candidate_->last_sent_time >= spacing) {
            ZLog(connection, "VandrelSession::Main() sending my VIDEO candidate, state = %d\n", state);
            my_video_candidate_->last_sent_time = now;
            announceVideo();
        }
    }
    return state_.load() != kStateEnded;
}

// 0 means no failure and cannot be taken for a reason, as only 13 and 14 are returned. When both
// devices have failed, playback wins. The media is null while `Rewind` replaces it.
int VandrelSession::deviceFailure() {
    std::lock_guard<ZMutex> lock(mediaMutex_);
    if (media_ == nullptr) {
        return 0;
    }
    if (media_->PlayDeviceFailed()) {
        return EndedByPlayAudioError;
    }
    return media_->RecordDeviceFailed() ? EndedByRecordAudioError : 0;
}

// Ages count from the start of the call, not from the accept. If a call is accepted at age 5000000
// with both addresses learnt, one pass makes both moves: the generation rises by 2 and the relayed
// address is the one announced. An address learnt late is taken by the first pass that sees it.
bool VandrelSession::switchCandidate(VandrelMYCandidate* candidate, uint64_t now, const char* kind) {
    if (candidate == nullptr) {
        return false;
    }
    // The announced address moves on to the next one learnt, which is then used up.
    auto move = [&](ZString& address, const ZString& port, const char* type, const char* step) {
        ZLog(context_.Connection(), "VandrelSession::Main() Switching %s %s: %s:%s\n", kind, step,
             address.c_str(), port.c_str());
        candidate->c_address = address;
        candidate->c_port = port;
        candidate->c_type = type;
        candidate->c_generation += 1;
        address = "";
    };
    bool moved = false;
    const uint64_t age = ElapsedSince(now, start_time_.load());
    std::lock_guard<ZMutex> lock(mutex_);
    if (age >= kStunDelay && candidate->stun_address.length >= 2) {
        move(candidate->stun_address, candidate->stun_port, "stun", "LOCAL->STUN");
        moved = true;
    }
    if (age >= kRelayDelay && candidate->relay_address.length >= 2) {
        move(candidate->relay_address, candidate->relay_port, "relay", "STUN->TURN");
        moved = true;
    }
    return moved;
}

void VandrelSession::send(const ZString& stanza) {
    // Checking and sending under one lock means that no stanza can slip out after the terminate.
    // The mutex is not re-entrant, so DoIqSendSet must not call back into `send` or `Terminate` of
    // this session.
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (ended_.load()) {
        return;
    }
    callback_->DoIqSendSet(peer_jid_, stanza);
}

void VandrelSession::announce(const std::vector<VandrelAnnouncement::Stanza>& stanzas) {
    for (const VandrelAnnouncement::Stanza& stanza : stanzas) {
        ZLog(context_.Connection(), "VandrelSession::Main() %s: %s\n", stanza.label, stanza.logged.c_str());
        send(stanza.text);
    }
}

void VandrelSession::announceAudio(bool stunAdded, bool relayAdded) {
    ZLog(context_.Connection(), "VandrelSession::Main() sending my AUDIO candidate, state = %d\n",
         state_.load());
    // Built under mutex_ but sent after it is released, so the callback never runs with the tables
    // locked by this method.
    std::vector<VandrelAnnouncement::Stanza> stanzas;
    {
        std::lock_guard<ZMutex> lock(mutex_);
        stanzas = VandrelAnnouncement::Audio(session_id_, initiator_, *my_candidate_, is_video_, stunAdded,
                                             relayAdded);
    }
    announce(stanzas);
}

void VandrelSession::announceVideo() {
    ZConnection* connection = context_.Connection();
    std::vector<VandrelAnnouncement::Stanza> stanzas;
    std::unique_ptr<VandrelMYCandidate> copy;
    {
        std::lock_guard<ZMutex> lock(mutex_);
        stanzas = VandrelAnnouncement::Video(session_id_, initiator_, *my_video_candidate_);
        // Copied under the same lock as the stanzas are built, so the logged fields match what is
        // sent.
        copy = std::make_unique<VandrelMYCandidate>(*my_video_candidate_);
    }
    const VandrelMYCandidate& own = *copy;
    ZLog(connection, "c_username = %s\n", VandrelAnnouncement::Redacted(own.c_username).c_str());
    ZLog(connection, "c_password = %s\n", VandrelAnnouncement::Redacted(own.c_password).c_str());
    ZLog(connection, "c_type = %s\n", own.c_type.c_str());
    ZLog(connection, "c_network = %s\n", own.c_network.c_str());
    ZLog(connection, "c_generation = %d\n", own.c_generation);
    ZLog(connection, "c_address = %s\n", own.c_address.c_str());
    ZLog(connection, "c_port = %s\n", own.c_port.c_str());
    announce(stanzas);
}

// Ends the call once: the first caller's reason is reported and it gets 1, while later callers get
// 0 and cause neither stanza nor callback. The ended flag, the state and the terminate stanza
// change hands under sendMutex_, which is what `send` checks against.
int VandrelSession::Terminate(int reason, bool skipStanza) {
    ZConnection* connection = context_.Connection();
    int duration = 0;
    {
        std::lock_guard<std::mutex> lock(sendMutex_);
        if (ended_.exchange(true)) {
            return 0;
        }
        // Whoever sees the release sees the ended state.
        state_ = kStateEnded;
        const uint64_t now = context_.Clock().Now();
        const uint64_t established = established_time_.load();
        // Whole units only: 2999999 since the call was established gives 2. A call that was never
        // established reports 0.
        duration = established != 0 ? static_cast<int>(ElapsedSince(now, established) / 1000000) : 0;
        if (skipStanza) {
            ZLog(connection, "VandrelSession::Terminate Terminate stanza not sent (skipped)\n");
        } else {
            ZLog(connection, "VandrelSession::Terminate Terminate stanza sent.\n");
            callback_->DoIqSendSet(peer_jid_, VandrelStanzas::Terminate(is_video_, session_id_, initiator_));
        }
    }
    // Called with sendMutex_ released, so the callback may use the session again. When
    // `acceptCall` ends the call, mediaMutex_ is still held here.
    callback_->OnReleasedCall(session_id_, peer_jid_, reason, duration);
    ZLog(connection, "VandrelSession::Terminate Session state = Terminated\n");
    stopWake_.notify_all();
    return 1;
}

// Makes the same session an outgoing call again, with its id, peer, sockets and own candidates
// kept. The order is old media, then tables, then times, then state, then new media; each step
// relies on the one before.
void VandrelSession::Rewind() {
    std::unique_ptr<VandrelMedia> old;
    {
        std::lock_guard<ZMutex> media(mediaMutex_);
        // Moved out under the lock but destroyed after it: a media thread waiting for mediaMutex_,
        // as in `Options`, could not end while this thread held it and waited for the join.
        old = std::move(media_);
        mediaStarted_ = false;
        microphoneMute_ = -1;
        speakerMute_ = -1;
        options_ = context_.CallOptions();
    }
    // The old media's threads read the sockets and the candidates: they end before the tables are emptied.
    old.reset();
    {
        std::lock_guard<ZMutex> lock(mutex_);
        payloads_.Clear();
        candidates_.Clear();
        audio_link_.Forget();
        video_link_.Forget();
        SetPeerRtcp(ZString(), ZString(), ZString());
    }
    const uint64_t now = context_.Clock().Now();
    // The times go first: if the session thread saw the outgoing state with the old start time, it
    // could end the new call at once as unanswered.
    start_time_ = now;
    last_rtp_received_ = now;
    last_video_rtp_received_ = now;
    accept_time_ = 0;
    established_time_ = 0;
    videoCodec_ = 0;
    {
        std::lock_guard<std::mutex> lock(sendMutex_);
        state_ = kStateOutgoing;
        ended_ = false;
    }
    if (callback_ != nullptr) {
        // Stored only once it has its key. Until then media_ is null, so starting the streams
        // returns 0 and the device check reports nothing.
        std::unique_ptr<VandrelMedia> made = context_.MediaFactory().CreateMedia(*this);
        made->SetSharedKey(context_.MediaKey());
        std::lock_guard<ZMutex> media(mediaMutex_);
        media_ = std::move(made);
    }
}

void VandrelSession::SetState(int state) {
    int current = state_.load();
    // A failed exchange reloads `current`, so a hang-up that comes in between is seen and the
    // ended state is never overwritten.
    while (current != kStateEnded && !state_.compare_exchange_weak(current, state)) {
    }
}

// False when the call is not waiting for an answer, for example because it was hung up first. The
// times are written before the state, so a pass that sees the accepted state measures silence from
// the accept and not from the start of ringing.
bool VandrelSession::PeerAccepted() {
    const uint64_t now = context_.Clock().Now();
    last_rtp_received_ = now;
    last_video_rtp_received_ = now;
    accept_time_ = now;
    int expected = kStateOutgoing;
    return state_.compare_exchange_strong(expected, kStateAcceptedByPeer);
}

// The side that accepted decides the next state: accepted by the peer becomes outgoing
// established, accepted here becomes incoming established. From another state the exchange fails,
// so a repeated call returns false and keeps the first established time.
bool VandrelSession::Established() {
    int expected = kStateAcceptedHere;
    int next = kStateIncomingEstablished;
    if (state_.load() == kStateAcceptedByPeer) {
        expected = kStateAcceptedByPeer;
        next = kStateOutgoingEstablished;
    }
    if (!state_.compare_exchange_strong(expected, next)) {
        return false;
    }
    established_time_ = context_.Clock().Now();
    return true;
}

// This stamp alone feeds the silence test in `pass`; the video stamp is not read there.
void VandrelSession::MarkRtpReceived() {
    last_rtp_received_ = context_.Clock().Now();
}

void VandrelSession::MarkVideoRtpReceived() {
    last_video_rtp_received_ = context_.Clock().Now();
}

VandrelCallOptions VandrelSession::Options() {
    std::lock_guard<ZMutex> lock(mediaMutex_);
    return options_;
}

// Takes no lock itself; `Rewind` calls it with mutex_ held.
void VandrelSession::SetPeerRtcp(const ZString& address, const ZString& port, const ZString& username) {
    rtcp_address_ = address;
    rtcp_port_ = port;
    rtcp_username_ = username;
}

void VandrelSession::SetWantedCodec(const ZString& codec) {
    std::lock_guard<ZMutex> lock(mediaMutex_);
    pref_codec_ = codec;
}

void VandrelSession::SetOptions(const VandrelCallOptions& options) {
    std::lock_guard<ZMutex> lock(mediaMutex_);
    options_ = options;
}

void VandrelSession::LowerOptions(const VandrelCallOptions& peer) {
    std::lock_guard<ZMutex> lock(mediaMutex_);
    // Each mode drops to what both sides have: own 2, 1, 0 against the peer's 1, 1, 2 become 1, 1,
    // 0. Repeating the call with the same peer values changes nothing.
    options_.StunScramblingMode = std::min(options_.StunScramblingMode, peer.StunScramblingMode);
    options_.MediaEncryptionMode = std::min(options_.MediaEncryptionMode, peer.MediaEncryptionMode);
    options_.SilenceMode = std::min(options_.SilenceMode, peer.SilenceMode);
}

int VandrelSession::StartMediaStreams() {
    std::lock_guard<ZMutex> lock(mediaMutex_);
    return startMediaLocked();
}

// Needs mediaMutex_ held by the caller. Streams already started give 1 without a second start, so
// both the accept and the peer's answer may ask for them. On 0, `acceptCall` ends the call.
int VandrelSession::startMediaLocked() {
    if (mediaStarted_) {
        return 1;
    }
    if (media_ == nullptr) {
        return 0;
    }
    ZConnection* connection = context_.Connection();
    const VandrelPayload* best = nullptr;
    const VandrelVideoPayload* bestVideo = nullptr;
    {
        std::lock_guard<ZMutex> lock(mutex_);
        // The records stay valid after mutex_ is released: `Rewind`, which clears the tables, must
        // first get mediaMutex_, and that is held here.
        best = payloads_.FindBestCodec(pref_codec_);
        if (is_video_) {
            bestVideo = payloads_.FindBestVideoCodec();
        }
    }
    if (best == nullptr) {
        ZLog(connection, "StartMediaStreams() FindBestCodec() returned NULL pointer!\n");
        return 0;
    }
    if (microphoneMute_ >= 0) {
        media_->MuteMicrophone(microphoneMute_ != 0);
    }
    if (!media_->StartAudio(*best)) {
        ZLog(connection, "StartMediaStreams() Cannot allocate Player: %s(%s)\n", best->name.c_str(),
             best->id.c_str());
        return 0;
    }
    ZLog(connection, "StartMediaStreams() Audio Streams started, codec: %s(%s)\n", best->name.c_str(),
         best->id.c_str());
    mediaStarted_ = true;
    if (is_video_) {
        if (bestVideo == nullptr || !media_->StartVideo(*bestVideo)) {
            ZLog(connection, "StartMediaStreams() Cannot allocate VPlayer.\n");
            return 0;
        }
        ZLog(connection, "StartMediaStreams() Video Streams started, VandrelVideoCodec: %d\n",
             videoCodec_.load());
    }
    if (speakerMute_ >= 0) {
        media_->MuteSpeaker(speakerMute_ != 0);
    }
    return 1;
}

int VandrelSession::Accept(const ZString& codec) {
    return acceptCall(codec, nullptr);
}

int VandrelSession::VAccept(const ZString& audioCodec, const ZString& videoCodec) {
    return acceptCall(audioCodec, &videoCodec);
}

// mediaMutex_ is held throughout, so a second accept waits and then fails the state test, and
// mutes wait until the media has started. OnIncomingAccepted also runs under it.
int VandrelSession::acceptCall(const ZString& codec, const ZString* videoCodec) {
    ZConnection* connection = context_.Connection();
    const char* who = videoCodec != nullptr ? "VandrelSession::VAccept" : "VandrelSession::Accept";
    std::lock_guard<ZMutex> lock(mediaMutex_);
    if (state_.load() != kStateIncoming || ended_.load()) {
        ZLog(connection, "%s not in the incoming state (%d), ignored\n", who, state_.load());
        return 0;
    }
    callback_->OnIncomingAccepted(session_id_, peer_jid_);
    pref_codec_ = codec;
    options_ = context_.CallOptions();
    ZString audioId;
    ZString audioName;
    ZString videoId;
    ZString videoName;
    {
        std::lock_guard<ZMutex> tables(mutex_);
        // The choice is made here for the stanza and again in `startMediaLocked` for the media.
        // With no wanted codec and only unknown offers, this call adds the PCMU entry and the
        // second finds it by name, so both use the same one. The texts are copied while the table
        // is locked.
        VandrelPayload* best = payloads_.FindBestCodec(pref_codec_);
        if (best != nullptr) {
            audioId = best->id;
            audioName = best->name;
        }
        if (videoCodec != nullptr) {
            VandrelVideoPayload* video = payloads_.FindBestVideoCodec();
            if (video != nullptr) {
                videoId = video->id;
                videoName = video->name;
                videoCodec_ = videoName.EqualsNoCase("H264") ? 1 : 0;
            }
        }
    }
    // The media starts before the peer is told, so a failure sends a terminate in place of an
    // accept.
    if (startMediaLocked() == 0) {
        ZLog(connection, "%s  Cannot start media!\n", who);
        Terminate(EndedByCannotStartRTP, false);
        return 0;
    }
    const uint64_t now = context_.Clock().Now();
    last_rtp_received_ = now;
    last_video_rtp_received_ = now;
    const ZString stanza =
        videoCodec != nullptr
            ? VandrelStanzas::VideoAccept(session_id_, initiator_, audioId, audioName, videoId, videoName)
            : VandrelStanzas::AudioAccept(session_id_, initiator_, audioId, audioName);
    accept_time_ = now;
    int expected = kStateIncoming;
    if (!state_.compare_exchange_strong(expected, kStateAcceptedHere)) {
        // Ended while the media started: the terminate has gone out, an accept must not follow it.
        return 0;
    }
    // A hang-up after the exchange above is still caught: `send` drops the accept once the call
    // has ended.
    send(stanza);
    if (videoCodec != nullptr) {
        ZLog(connection, "VandrelSession::VAccept accepted. XML: %s\n", stanza.c_str());
    } else {
        ZLog(connection, "VandrelSession::Accept accepted.\n");
    }
    return 1;
}

void VandrelSession::MuteMicrophone(bool mute) {
    std::lock_guard<ZMutex> lock(mediaMutex_);
    // Remembered even before the start, when `startMediaLocked` applies it; -1 means no mute was
    // asked for.
    microphoneMute_ = mute ? 1 : 0;
    if (mediaStarted_) {
        ZLog(context_.Connection(), "VandrelSession::MuteMicrophone() mute = %d\n", mute ? 1 : 0);
        media_->MuteMicrophone(mute);
    }
}

void VandrelSession::MuteSpeaker(bool mute) {
    std::lock_guard<ZMutex> lock(mediaMutex_);
    speakerMute_ = mute ? 1 : 0;
    // Started implies that media_ is set, as `Rewind` resets both under this lock.
    if (mediaStarted_) {
        ZLog(context_.Connection(), "VandrelSession::MuteSpeaker() mute = %d\n", mute ? 1 : 0);
        media_->MuteSpeaker(mute);
    }
}

void VandrelSession::GetLevels(int* input, int* output) {
    std::lock_guard<ZMutex> lock(mediaMutex_);
    // Without media the outs keep the caller's values.
    if (media_ != nullptr) {
        media_->GetLevels(input, output);
    }
}

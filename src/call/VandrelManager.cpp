/*
 * Queues outgoing calls, makes them on a thread of its own, and applies the peers' session stanzas
 * to a table of sessions. Call_S60 and VCall_S60 only queue; Main takes one call per pass, and
 * makeCall builds its session and sends the initiate. OnSession parses a stanza, finds the session
 * by its id and passes it to the handler for its type. sessionsMutex_ guards the table, the queue
 * and making_; a session's own mutex is taken inside it, never the other way round here. Ended
 * sessions stay in the table until CheckSessions finds that nobody else holds them.
 */
#include "VandrelManager.h"

#include "SessionNamespaces.h"
#include "VandrelAnnouncement.h"
#include "VandrelCallback.h"
#include "VandrelCandidate.h"
#include "VandrelContext.h"
#include "VandrelMYCandidate.h"
#include "VandrelPayload.h"
#include "VandrelReleaseReason.h"
#include "VandrelSession.h"
#include "VandrelStanzas.h"
#include "VandrelVideoPayload.h"
#include "ZXmlElement.h"

#include "base/Random.h"
#include "net/STUNMessage.h"
#include "net/Scrambler.h"
#include "net/UDPSTUNSocket.h"
#include "net/ZLogger.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr uint16_t kBindingRequest = 0x0001;
/// Our own candidates' user names are 16 bytes; a peer's that is not cannot name one of its candidates.
constexpr int kUsernameLength = 16;

// For log arguments: the pointer belongs to value, so it is good only as long as value lives.
const char* orNull(const std::unique_ptr<ZString>& value) {
    return value != nullptr ? value->c_str() : "NULL";
}

// Turns a missing attribute into an empty text, so that candidate fields need no null test; after
// this, absent and empty look the same.
ZString valueOf(const std::unique_ptr<ZString>& value) {
    return value != nullptr ? *value : ZString();
}

// Session ids, peers, stanza types and codec names are compared through this, without case.
// Namespaces and the bare "payload-type" go through strcmp instead and must match exactly.
bool same(const ZString& a, const char* b) {
    return CompareNoCase(a.c_str(), b) == 0;
}

// Without a slash, find gives npos and substr keeps the whole text, so "a@b/c" and "a@b" both give
// "a@b".
std::string bareOf(const std::string& jid) {
    return jid.substr(0, jid.find('/'));
}

// The slash stays in the result: "a@b/c" gives "/c", "a@b/" gives "/" and "a@b" gives an empty
// text, so the last two are different peers to samePeer.
std::string resourceOf(const std::string& jid) {
    const size_t slash = jid.find('/');
    return slash == std::string::npos ? std::string() : jid.substr(slash);
}

/// Two JIDs of one account: the bare parts without case.
bool sameAccount(const ZString& a, const ZString& b) {
    return CompareNoCase(bareOf(a.c_str()).c_str(), bareOf(b.c_str()).c_str()) == 0;
}

/// The sender counts as the session's peer: the bare part without case, the resource exactly.
bool samePeer(const ZString& peer, const ZString& from) {
    return sameAccount(peer, from) && resourceOf(peer.c_str()) == resourceOf(from.c_str());
}

// Accepts exactly 16 bytes, each from 0x21 to 0x7E: no space, control byte, DEL or byte above
// ASCII. A zero byte inside fails as well, so the name survives whole when sendCheck passes it on
// through c_str().
bool printableUsername(const ZString& username) {
    if (username.length != kUsernameLength) {
        return false;
    }
    for (int i = 0; i < username.length; ++i) {
        const unsigned char c = static_cast<unsigned char>(username.data[i]);
        if (c < 0x21 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

/// The description of a session element by the three names it may carry; which one in style.
std::unique_ptr<ZXmlElement> findDescription(ZXmlElement& element, int* style) {
    // The index of a name here is the style reported, so the order must match DescriptionStyle.
    // When an element holds several descriptions, the earlier name in this list wins. If none is
    // found, *style keeps what the caller put there.
    static const char* const kNames[] = {"description", "pho:description", "vid:description"};
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<ZXmlElement> description = element.FindChild(kNames[i]);
        if (description != nullptr) {
            *style = i;
            // A server that re-serialises the stanza (Prosody does) turns "vid:description" into a
            // "description" in the video namespace.
            const std::unique_ptr<ZString> space = i == 0 ? description->GetAttribute("xmlns") : nullptr;
            if (space != nullptr && std::strcmp(space->c_str(), sessionns::kVideo) == 0) {
                *style = 2;
            }
            return description;
        }
    }
    return nullptr;
}

// kPrefixedVideo also stands for a bare "description" in the video namespace; kPlain is a bare one
// with any other namespace or none.
enum DescriptionStyle { kPlain = 0, kPrefixedAudio = 1, kPrefixedVideo = 2 };

/// In a video description: an audio payload type ("pho:payload-type", or, re-serialised, a "payload-type"
/// in the phone namespace) or a video one ("vid:payload-type", or a "payload-type" in the video namespace).
bool isVideoAudioPayload(ZXmlElement& child, const ZString& name) {
    if (same(name, "pho:payload-type")) {
        return true;
    }
    const std::unique_ptr<ZString> space = child.GetAttribute("xmlns");
    // The bare name alone does not make a payload audio: it must carry the phone namespace on the
    // element itself. With the "pho:" prefix the namespace is not looked at.
    return std::strcmp(name.c_str(), "payload-type") == 0 && space != nullptr &&
           std::strcmp(space->c_str(), sessionns::kPhone) == 0;
}

// Takes a bare "payload-type" as video unless the phone namespace marks it as audio, so one
// without any xmlns counts as video. This test and isVideoAudioPayload are never both true for one
// child, and onInitiate and onAccept rely on that to file each payload once.
bool isVideoPayload(ZXmlElement& child, const ZString& name) {
    if (same(name, "vid:payload-type")) {
        return true;
    }
    return std::strcmp(name.c_str(), "payload-type") == 0 && !isVideoAudioPayload(child, name);
}

}  // namespace

// Delegates first, so that every member is built before ResumeThread lets Main use them. Without a
// callback the thread is not started: makeCall and OnSession do nothing then.
VandrelManager::VandrelManager(VandrelContext& context, VandrelCallback* callback)
    : VandrelManager(context, callback, StartLater{}) {
    if (callback_ != nullptr) {
        ResumeThread();
    }
}

// Builds the members but leaves the thread at rest. Whoever picks this constructor has to call
// ResumeThread later, or queued calls are never made.
VandrelManager::VandrelManager(VandrelContext& context, VandrelCallback* callback, StartLater)
    : ZThread(kPriorityNormal, "VandrelManager"), context_(context), callback_(callback) {}

// The thread is joined first, so that Main cannot run CheckSessions or makeCall on members that
// are going away. Emptying a slot drops only the table's reference; a session held elsewhere lives
// on until that holder lets go.
VandrelManager::~VandrelManager() {
    StopThread();
    std::lock_guard<ZMutex> lock(sessionsMutex_);
    for (auto& session : sessions_) {
        session.reset();
    }
}

// The flag is set under the mutex that Main's wait uses. Without it the notification could fall
// between Main's look at stop_ and its going to sleep, and be lost, and the stop would wait out
// the rest of kPassMs. A call being made at that moment is finished before the join returns.
void VandrelManager::StopThread() {
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stop_ = true;
    }
    stopWake_.notify_all();
    JoinThread();
}

// Each pass removes at most one ended session and makes at most one queued call, then rests.
// Queuing a call does not wake the thread, so a new call may wait up to kPassMs before it is made.
void VandrelManager::Main() {
    for (;;) {
        CheckSessions();
        // Made only when a call waits: an idle pass allocates nothing, and the thread holds nothing on its
        // stack while it rests.
        if (std::optional<QueuedCall> call = takeQueued()) {
            if (!makeCall(*call)) {
                ZLog(context_.Connection(), call->video ? "VandrelManager::Main() VCall_S60() failure!\n"
                                                        : "VandrelManager::Main() Call_S60() failure!\n");
            }
            // After a success makeCall has already cleared making_. This covers its failures,
            // after which queue() would otherwise go on refusing the peer as one being called.
            std::lock_guard<ZMutex> lock(sessionsMutex_);
            making_.reset();
        }
        std::unique_lock<std::mutex> lock(stopMutex_);
        // Returns the predicate's value: true when a stop was asked for, false when kPassMs ran
        // out. A stop raised during the work above is seen here without any waiting, and a
        // spurious wake-up just goes back to sleep.
        if (stopWake_.wait_for(lock, std::chrono::milliseconds(kPassMs), [this] { return stop_; })) {
            break;
        }
    }
    ZLog(context_.Connection(), "VandrelManager::Main() Terminated\n");
}

// On success returns the caller's own peer pointer, which says only that the call was queued. The
// session id does not exist yet: makeCall draws it later and reports it through the callback. Null
// means bad arguments or a call refused by queue().
const ZString* VandrelManager::Call_S60(const ZString* peer, const ZString* codec) {
    if (peer == nullptr || codec == nullptr) {
        ZLog(context_.Connection(), "VandrelManager::Call_S60() bogus pagameters!\n");
        return nullptr;
    }
    QueuedCall call;
    call.peer = *peer;
    call.audioCodec = *codec;
    return queue(std::move(call), peer);
}

// Of the two codecs, makeCall gives the session only the audio one as its wanted codec; the video
// codec just travels in the initiate. Which video codec is used is settled in onAccept, from what
// the peer lists.
const ZString* VandrelManager::VCall_S60(const ZString* peer, const ZString* audioCodec,
                                         const ZString* videoCodec) {
    if (peer == nullptr || audioCodec == nullptr || videoCodec == nullptr) {
        ZLog(context_.Connection(), "VandrelManager::Call_S60() bogus pagameters!\n");
        return nullptr;
    }
    QueuedCall call;
    call.video = true;
    call.peer = *peer;
    call.audioCodec = *audioCodec;
    call.videoCodec = *videoCodec;
    return queue(std::move(call), peer);
}

// Admits a call only if its peer has none queued, being made or live. Whole JIDs are compared, so
// two resources of one account count as two peers. Passes result through on success and gives null
// on refusal.
const ZString* VandrelManager::queue(QueuedCall call, const ZString* result) {
    std::lock_guard<ZMutex> lock(sessionsMutex_);
    // A call taken from the queue has no session until makeCall adds it: it still counts as queued, or a
    // second call to the same peer could slip in between.
    const bool queuedAlready =
        std::any_of(queued_.begin(), queued_.end(),
                    [&](const QueuedCall& waiting) { return same(waiting.peer, call.peer.c_str()); }) ||
        (making_ && same(*making_, call.peer.c_str()));
    if (queuedAlready || findByPeerLocked(call.peer) != nullptr) {
        ZLog(context_.Connection(), "VandrelManager::Call_S60 Call is already established! Skipped!\n");
        return nullptr;
    }
    // Ended sessions not yet removed count too, as they still fill a slot. One session in the
    // table, two calls queued and one being made come to 4, which is refused if kMaxSessions is 4.
    // makeCall adds the session and clears making_ under one lock, so no call is counted twice
    // here.
    if (countLocked() + static_cast<int>(queued_.size()) + (making_ ? 1 : 0) >= kMaxSessions) {
        ZLog(context_.Connection(), "VandrelManager::Call_S60 Too many calls! Skipped!\n");
        return nullptr;
    }
    // Fetched as the call is queued, not when it is made; makeCall hands these options to the
    // session.
    call.options = context_.CallOptions();
    queued_.push_back(std::move(call));
    return result;
}

// Takes the oldest call. Removing it and noting its peer in making_ happen under one lock, so
// queue() never finds the call in neither place.
std::optional<VandrelManager::QueuedCall> VandrelManager::takeQueued() {
    std::lock_guard<ZMutex> lock(sessionsMutex_);
    if (queued_.empty()) {
        return std::nullopt;
    }
    std::optional<QueuedCall> call(std::move(queued_.front()));
    queued_.pop_front();
    making_ = call->peer;
    return call;
}

// Runs on the manager's thread. False means that no initiate was sent, but the callback may
// already have heard of the call: it is told before the session is built.
bool VandrelManager::makeCall(const QueuedCall& call) {
    if (callback_ == nullptr) {
        return false;
    }
    ZConnection* connection = context_.Connection();
    std::shared_ptr<VandrelSession> failed;  // destroyed after the mutex is released
    {
        // Held until the state is outgoing. A peer's accept that comes back at once has to wait
        // for this mutex in OnSession and then finds kStateOutgoing; in any other state onAccept
        // would refuse it.
        std::lock_guard<ZMutex> lock(sessionsMutex_);
        // Looked up again because the peer may have called us while this call waited in the queue,
        // and onInitiate then put a session for it into the table.
        if (findByPeerLocked(call.peer) != nullptr) {
            ZLog(connection, "VandrelManager::Call Call is already established! Skipped!\n");
            return false;
        }
        const ZString sessionId = NewSessionId();
        // The callback learns the session id before Make hands that same callback to the session,
        // so whatever the session reports refers to an id it has heard.
        if (call.video) {
            callback_->OnOutgoingVideoCall(sessionId, call.peer);
        } else {
            callback_->OnOutgoingCall(sessionId, call.peer);
        }
        const ZString initiator = callback_->GetJid();
        std::shared_ptr<VandrelSession> session =
            VandrelSession::Make(context_, callback_, initiator, call.peer, sessionId, call.video);
        // Make hands back a session even when it could not be set up; the ended state is the sign
        // of failure.
        if (session->State() == VandrelSession::kStateEnded) {
            ZLog(connection, "VandrelManager::Call No video RTP socket created!\n");
            failed = std::move(session);
            return false;
        }
        session->SetOptions(call.options);
        session->SetWantedCodec(call.audioCodec);
        addLocked(session);
        // The session in the table now stands for the call; were the peer still noted as being called
        // until the manager's loop clears it, a hang-up at once followed by a new call would be refused.
        making_.reset();
        if (call.video) {
            const ZString stanza = VandrelStanzas::VideoInitiate(sessionId, session->Initiator(), call.peer,
                                                                 call.audioCodec, call.videoCodec);
            callback_->DoIqSendSet(call.peer, stanza);
            ZLog(connection, "VandrelManager::VCall() stanza sent: %s\n", stanza.c_str());
        } else {
            callback_->DoIqSendSet(call.peer, VandrelStanzas::AudioInitiate(sessionId, session->Initiator(),
                                                                            call.peer, call.audioCodec));
        }
        // Only now may the session thread announce its candidates: the peer knows the call.
        session->SetState(VandrelSession::kStateOutgoing);
    }
    return true;
}

// The remainder keeps the number to eight digits and %08u pads shorter ones, so an id is 11
// characters long: 4294967295 gives "88894967295" and 42 gives "88800000042".
ZString VandrelManager::NewSessionId() {
    uint32_t value = 0;
    quorvalen::randomBytes(&value, sizeof value);
    ZString id(32);
    id.Format("888%08u", value % 100000000u);
    return id;
}

// The returned reference keeps the session alive after the mutex is released. It also raises the
// use count, which stops CheckSessions from removing the session while the caller still works with
// it.
std::shared_ptr<VandrelSession> VandrelManager::FindSession(const ZString& sessionId) {
    std::lock_guard<ZMutex> lock(sessionsMutex_);
    return findLocked(sessionId);
}

// The caller holds sessionsMutex_. Ended sessions are found as well, unlike in findByPeerLocked,
// so an id stays taken until its session has left the table.
std::shared_ptr<VandrelSession> VandrelManager::findLocked(const ZString& sessionId) {
    for (const auto& session : sessions_) {
        if (session != nullptr && same(session->SessionId(), sessionId.c_str())) {
            return session;
        }
    }
    return nullptr;
}

// The caller holds sessionsMutex_. The whole JID is compared without case, resource included: a
// call with "a@b/x" does not stand in the way of one to "a@b/y".
std::shared_ptr<VandrelSession> VandrelManager::findByPeerLocked(const ZString& peer) {
    // An ended session waits in the table until the manager's next passes remove it, and longer while
    // someone still holds it; it is no call with the peer, and must not turn away the user's next one.
    for (const auto& session : sessions_) {
        if (session != nullptr && session->State() != VandrelSession::kStateEnded &&
            same(session->PeerJid(), peer.c_str())) {
            return session;
        }
    }
    return nullptr;
}

// Fills the first free slot, so a place in the table says nothing about a call's age. False means
// that no slot was free and nothing was stored.
bool VandrelManager::addLocked(std::shared_ptr<VandrelSession> session) {
    for (auto& slot : sessions_) {
        if (slot == nullptr) {
            slot = std::move(session);
            return true;
        }
    }
    return false;
}

// Only bare JIDs are compared, so a session ringing from "a@b/x" also counts for "a@b/y". Once
// that session has left kStateIncoming, the account may ring again.
bool VandrelManager::ringingFromLocked(const ZString& from) const {
    return std::any_of(std::begin(sessions_), std::end(sessions_), [&](const auto& session) {
        return session != nullptr && session->State() == VandrelSession::kStateIncoming &&
               sameAccount(session->PeerJid(), from);
    });
}

// Counts filled slots whatever the session's state, because an ended session keeps its slot until
// CheckSessions empties it.
int VandrelManager::countLocked() const {
    int count = 0;
    for (const auto& session : sessions_) {
        count += session != nullptr ? 1 : 0;
    }
    return count;
}

int VandrelManager::CountSessions() {
    std::lock_guard<ZMutex> lock(sessionsMutex_);
    return countLocked();
}

// A call that takeQueued has handed out but makeCall has not yet put into the table appears
// neither here nor in CountSessions.
int VandrelManager::CountQueued() {
    std::lock_guard<ZMutex> lock(sessionsMutex_);
    return static_cast<int>(queued_.size());
}

// Removes one ended session per call; further ones wait for the next passes of Main. While the
// mutex is held nobody can copy a pointer out of the table, so a use count of 1 means the table is
// the last holder. Moving the pointer out leaves the slot null and so free for addLocked.
void VandrelManager::CheckSessions() {
    std::shared_ptr<VandrelSession> removed;
    {
        std::lock_guard<ZMutex> lock(sessionsMutex_);
        for (auto& slot : sessions_) {
            // A session someone still holds stays until they let it go: its end runs here, not under them.
            if (slot != nullptr && slot->State() == VandrelSession::kStateEnded && slot.use_count() == 1) {
                ZLog(context_.Connection(), "CheckSessions() removing sesssion: %s\n",
                     slot->SessionId().c_str());
                removed = std::move(slot);
                break;
            }
        }
    }
    // The session's thread and media end here, outside the sessions mutex.
    removed.reset();
}

// FindSession has released sessionsMutex_ by the time the session does its work, so a slow accept
// does not hold up the table. 0 is returned for an unknown id; otherwise the result is the
// session's own.
int VandrelManager::Accept(const ZString& sessionId, const ZString& codec) {
    std::shared_ptr<VandrelSession> session = FindSession(sessionId);
    if (session == nullptr) {
        ZLog(context_.Connection(), "VandrelManager::Accept Cannot find session: %s\n", sessionId.c_str());
        return 0;
    }
    return session->Accept(codec);
}

int VandrelManager::VAccept(const ZString& sessionId, const ZString& audioCodec, const ZString& videoCodec) {
    std::shared_ptr<VandrelSession> session = FindSession(sessionId);
    if (session == nullptr) {
        ZLog(context_.Connection(), "VandrelManager::Accept Cannot find session: %s\n", sessionId.c_str());
        return 0;
    }
    return session->VAccept(audioCodec, videoCodec);
}

int VandrelManager::Terminate(const ZString& sessionId) {
    std::shared_ptr<VandrelSession> session = FindSession(sessionId);
    if (session == nullptr) {
        ZLog(context_.Connection(), "VandrelManager::Terminate Cannot find session: %s\n", sessionId.c_str());
        return 0;
    }
    return session->Terminate(EndedByLocalUser, false);
}

bool VandrelManager::MuteMicrophone(const ZString& sessionId, bool mute) {
    std::shared_ptr<VandrelSession> session = FindSession(sessionId);
    if (session == nullptr) {
        return false;
    }
    session->MuteMicrophone(mute);
    return true;
}

bool VandrelManager::MuteSpeaker(const ZString& sessionId, bool mute) {
    std::shared_ptr<VandrelSession> session = FindSession(sessionId);
    if (session == nullptr) {
        return false;
    }
    session->MuteSpeaker(mute);
    return true;
}

// When the id is unknown, input and output are left as they were, so the caller must look at the
// result before reading them.
bool VandrelManager::GetLevels(const ZString& sessionId, int* input, int* output) {
    std::shared_ptr<VandrelSession> session = FindSession(sessionId);
    if (session == nullptr) {
        return false;
    }
    session->GetLevels(input, output);
    return true;
}

// Names match without case. 0 is the id of PCMU and also the answer for a name not in the table,
// and H263 and speex share 98, so an id alone does not tell the codec.
int VandrelManager::PayloadId(const ZString& name) {
    static const struct {
        const char* name;
        int id;
        int bitrate;
    } kTable[] = {{"H263", 98, 64000},  {"H264", 97, 64000},  {"GSM", 3, 13300},
                  {"iLBC", 102, 13300}, {"speex", 98, 8000},  {"PCMU", 0, 64000},
                  {"PCMA", 8, 64000},   {"PCMX", 99, 160000}, {"PCMY", 89, 160000}};
    for (const auto& row : kTable) {
        if (same(name, row.name)) {
            return row.id;
        }
    }
    return 0;
}

// Lists only the codecs that differ from the default: "ilbc" gives 13300, while PCMA, H264 or an
// unknown name fall through to 64000.
int VandrelManager::PayloadBitrate(const ZString& name) {
    static const struct {
        const char* name;
        int bitrate;
    } kTable[] = {{"GSM", 13300}, {"iLBC", 13300}, {"speex", 8000}, {"PCMX", 160000}, {"PCMY", 160000}};
    for (const auto& row : kTable) {
        if (same(name, row.name)) {
            return row.bitrate;
        }
    }
    return 64000;
}

// Uses callback_ without a null test; OnSession returns early when there is none, and its handlers
// run only after that.
void VandrelManager::refuse(const ZString& iqId, const ZString& to, const char* condition) {
    callback_->DoIqSendError(iqId, to, condition);
}

// Once past the callback test, each path answers the iq exactly once, with a result or an error,
// and a new branch has to keep to that. sessionsMutex_ is held to the end, through the handlers
// and the callbacks they make, so stanzas are handled one at a time and the handlers may use the
// Locked helpers directly.
void VandrelManager::OnSession(const ZString& text, const ZString& iqId, const ZString& from,
                               const ZString& to) {
    if (callback_ == nullptr) {
        return;
    }
    ZConnection* connection = context_.Connection();
    std::lock_guard<ZMutex> lock(sessionsMutex_);
    if (text.data == nullptr || text.length == 0) {
        ZLog(connection, "OnSession() session_str is NULL!\n");
        refuse(iqId, from, "bad-request");
        return;
    }
    // Tested before the parser is built, so an oversized text costs no parsing.
    if (text.length > kMaxSessionText) {
        ZLog(connection, "OnSession() session text too long: %d\n", text.length);
        refuse(iqId, from, "bad-request");
        return;
    }
    ZXmlElement element(text.data, 0, text.length);
    const std::unique_ptr<ZString> type = element.GetAttribute("type");
    if (type == nullptr) {
        ZLog(connection, "OnSession() session type is missing!\n");
        refuse(iqId, from, "bad-request");
        return;
    }
    const std::unique_ptr<ZString> id = element.GetAttribute("id");
    if (id == nullptr) {
        ZLog(connection, "OnSession() session id is missing!\n");
        refuse(iqId, from, "bad-request");
        return;
    }
    ZLog(connection, "OnSession() session_id = %s, type = %s, from = %s, to = %s\n", id->c_str(),
         type->c_str(), from.c_str(), to.c_str());
    std::shared_ptr<VandrelSession> session = findLocked(*id);
    if (same(*type, "initiate")) {
        // Any initiate whose id is in the table, a repeated one included, gets "conflict" and
        // leaves the existing session as it is.
        if (session != nullptr) {
            ZLog(connection, "OnSession() Skipped!\n");
            refuse(iqId, from, "conflict");
            return;
        }
        onInitiate(element, *id, iqId, from);
        return;
    }
    // An unknown type is turned down before the session is considered, so the answer does not show
    // whether the id exists. "redirect" is listed although it is not carried out: that way a
    // sender who is not the peer gets "item-not-found", and only the peer reaches the refusal at
    // the end.
    static const char* const kKnown[] = {"accept",    "candidates", "transport-info",
                                         "terminate", "reject",     "redirect"};
    bool known = false;
    for (const char* name : kKnown) {
        known = known || same(*type, name);
    }
    if (!known) {
        ZLog(connection, "OnSession() Skipped!\n");
        refuse(iqId, from, "feature-not-implemented");
        return;
    }
    // A session is steered only by its own peer; anyone else learns nothing of it.
    if (session == nullptr || !samePeer(session->PeerJid(), from)) {
        ZLog(connection, "OnSession() Skipped!\n");
        refuse(iqId, from, "item-not-found");
        return;
    }
    if (same(*type, "accept")) {
        onAccept(element, *session, iqId, from);
    } else if (same(*type, "candidates")) {
        onCandidates(element, *session, false, iqId, from);
    } else if (same(*type, "transport-info")) {
        onCandidates(element, *session, true, iqId, from);
    } else if (same(*type, "terminate")) {
        // The iq is answered before the session is ended, here and for a reject. This is the one
        // place in the class that passes true as Terminate's second argument.
        callback_->DoIqSendResult(iqId, from);
        session->Terminate(EndedByRemoteUser, true);
    } else if (same(*type, "reject")) {
        callback_->DoIqSendResult(iqId, from);
        session->Terminate(EndedByRemoteRejected, false);
    } else {
        ZLog(connection, "OnSession() redirection\n");
        refuse(iqId, from, "feature-not-implemented");
    }
}

// Called with sessionsMutex_ held and with an id that is not in the table. The limits are tested
// before VandrelSession::Make, so a refused call costs no session.
void VandrelManager::onInitiate(ZXmlElement& element, const ZString& sessionId, const ZString& iqId,
                                const ZString& from) {
    ZConnection* connection = context_.Connection();
    int style = kPlain;
    std::unique_ptr<ZXmlElement> description = findDescription(element, &style);
    if (description == nullptr) {
        refuse(iqId, from, "bad-request");
        return;
    }
    if (countLocked() + static_cast<int>(queued_.size()) >= kMaxSessions) {
        ZLog(connection, "OnSession() Too many calls! Skipped!\n");
        refuse(iqId, from, "resource-constraint");
        return;
    }
    // One account rings once at a time, whatever its resources: otherwise one caller could hold every
    // slot (a thread and a media socket each, for a minute) and keep everyone else's calls out.
    if (ringingFromLocked(from)) {
        ZLog(connection, "OnSession() The caller is already ringing! Skipped!\n");
        refuse(iqId, from, "resource-constraint");
        return;
    }
    // The initiator is whatever the stanza names and may differ from the sender. The session's
    // peer is always the sender, and it is the sender that later stanzas are checked against.
    const std::unique_ptr<ZString> initiatorAttribute = element.GetAttribute("initiator");
    const ZString initiator = initiatorAttribute != nullptr ? *initiatorAttribute : from;
    const bool video = style == kPrefixedVideo;
    std::shared_ptr<VandrelSession> session =
        VandrelSession::Make(context_, callback_, initiator, from, sessionId, video);
    if (session->State() == VandrelSession::kStateEnded) {
        // The session could not be built (it was ended as it was made): the peer hears so at once.
        callback_->DoIqSendResult(iqId, from);
        callback_->DoIqSendSet(from, VandrelStanzas::Terminate(video, sessionId, initiator));
        return;
    }
    {
        // The session mutex is taken inside sessionsMutex_, and that order has to be kept. The
        // state turns to incoming only after the last payload is in, so the call does not ring
        // with half a list.
        std::lock_guard<ZMutex> sessionLock(session->Mutex());
        while (std::unique_ptr<ZXmlElement> child = description->NextChild()) {
            const std::unique_ptr<ZString> name = child->GetName();
            if (name == nullptr) {
                continue;
            }
            // In a plain description each named child is taken as an audio payload. In a "pho:"
            // one only "pho:payload-type" is, and in a video one a child that is neither audio nor
            // video is skipped.
            const bool audio =
                style == kPlain || (style == kPrefixedVideo ? isVideoAudioPayload(*child, *name)
                                                            : same(*name, "pho:payload-type"));
            const bool videoPayload = style == kPrefixedVideo && isVideoPayload(*child, *name);
            // Missing attributes stay null and go to the payload as null pointers; they are not
            // turned into empty texts as onCandidate does.
            const std::unique_ptr<ZString> ptId = child->GetAttribute("id");
            const std::unique_ptr<ZString> ptName = child->GetAttribute("name");
            if (audio) {
                const std::unique_ptr<ZString> bitrate = child->GetAttribute("bitrate");
                ZLog(connection,
                     video ? "OnSession() Audio pt_id = %s, pt_name = %s, pt_bitrate = %s\n"
                           : "OnSession() pt_id = %s, pt_name = %s, pt_bitrate = %s\n",
                     orNull(ptId), orNull(ptName), orNull(bitrate));
                session->Payloads().AddPayload(
                    std::make_unique<VandrelPayload>(ptId.get(), ptName.get(), bitrate.get()));
            } else if (videoPayload) {
                const std::unique_ptr<ZString> framerate = child->GetAttribute("framerate");
                const std::unique_ptr<ZString> width = child->GetAttribute("width");
                const std::unique_ptr<ZString> height = child->GetAttribute("height");
                ZLog(connection,
                     "OnSession() Video pt_id = %s, pt_name = %s, pt_framerate = %s, pt_width = %s, "
                     "pt_height = %s\n",
                     orNull(ptId), orNull(ptName), orNull(framerate), orNull(width), orNull(height));
                session->Payloads().AddVideoPayload(std::make_unique<VandrelVideoPayload>(
                    ptId.get(), ptName.get(), width.get(), height.get(), framerate.get()));
            }
        }
        session->SetState(VandrelSession::kStateIncoming);
        addLocked(session);
    }
    callback_->DoIqSendResult(iqId, from);
    // Indexed by style, so the order follows DescriptionStyle.
    static const char* const kLoaded[] = {"OnSession() old style payloads loaded\n",
                                          "OnSession() new style audio payloads loaded\n",
                                          "OnSession() new style audio/video payloads loaded\n"};
    ZLog(connection, "%s", kLoaded[style]);
    // The session is in the table and the iq answered before the callback hears of the call, so an
    // Accept that follows finds the session by this id.
    if (video) {
        callback_->OnIncomingVideoCall(sessionId, from);
    } else {
        callback_->OnIncomingCall(sessionId, from);
    }
}

// Loads the peer's payloads, moves the session on through PeerAccepted, settles the video codec
// and starts the media, in that order. The caller holds sessionsMutex_.
void VandrelManager::onAccept(ZXmlElement& element, VandrelSession& session, const ZString& iqId,
                              const ZString& from) {
    ZConnection* connection = context_.Connection();
    // Only makeCall sets kStateOutgoing, so a caller cannot send an accept for its own incoming
    // call and so pick it up in the user's place.
    if (session.State() != VandrelSession::kStateOutgoing) {
        ZLog(connection, "Accept stanza while in state: %d\n", session.State());
        refuse(iqId, from, "unexpected-request");
        return;
    }
    int style = kPlain;
    std::unique_ptr<ZXmlElement> description = findDescription(element, &style);
    if (description == nullptr) {
        refuse(iqId, from, "bad-request");
        return;
    }
    {
        std::lock_guard<ZMutex> sessionLock(session.Mutex());
        while (std::unique_ptr<ZXmlElement> child = description->NextChild()) {
            const std::unique_ptr<ZString> name = child->GetName();
            if (name == nullptr) {
                continue;
            }
            const bool videoPayload = style == kPrefixedVideo && isVideoPayload(*child, *name);
            // Looser than onInitiate: under "pho:description" any named child counts as audio,
            // whatever its name. In a video description the video test goes first and the rest
            // must pass the audio test.
            const bool audio = style != kPrefixedVideo || isVideoAudioPayload(*child, *name);
            const std::unique_ptr<ZString> ptId = child->GetAttribute("id");
            const std::unique_ptr<ZString> ptName = child->GetAttribute("name");
            if (videoPayload) {
                const std::unique_ptr<ZString> framerate = child->GetAttribute("framerate");
                const std::unique_ptr<ZString> width = child->GetAttribute("width");
                const std::unique_ptr<ZString> height = child->GetAttribute("height");
                ZLog(connection,
                     "OnSession() pt_id = %s, pt_name = %s, pt_framerate = %s, pt_width = %s, pt_height = "
                     "%s\n",
                     orNull(ptId), orNull(ptName), orNull(framerate), orNull(width), orNull(height));
                session.Payloads().AddVideoPayload(std::make_unique<VandrelVideoPayload>(
                    ptId.get(), ptName.get(), width.get(), height.get(), framerate.get()));
            } else if (audio) {
                const std::unique_ptr<ZString> bitrate = child->GetAttribute("bitrate");
                ZLog(connection, "OnSession() pt_id = %s, pt_name = %s, pt_bitrate = %s\n", orNull(ptId),
                     orNull(ptName), orNull(bitrate));
                session.Payloads().AddPayload(
                    std::make_unique<VandrelPayload>(ptId.get(), ptName.get(), bitrate.get()));
            }
        }
    }
    if (!session.PeerAccepted()) {
        // Ended meanwhile (a hang-up on another thread): nothing left to start.
        refuse(iqId, from, "unexpected-request");
        return;
    }
    // The iq is answered here, so a failure further down can no longer be sent as an iq error; it
    // ends the session with its own reason instead.
    callback_->DoIqSendResult(iqId, from);
    ZLog(connection, style == kPlain ? "OnSession() old style audio payloads loaded\n"
                                     : "OnSession() new style payloads loaded\n");
    callback_->OnOutgoingAccepted(session.SessionId(), from);
    if (style == kPrefixedVideo) {
        const VandrelVideoPayload* best = nullptr;
        {
            std::lock_guard<ZMutex> sessionLock(session.Mutex());
            best = session.Payloads().FindBestVideoCodec();
        }
        if (best == nullptr) {
            ZLog(connection, "No compatible video codecs found!\n");
            session.Terminate(EndedByNoCompatibleVideoCodecs, false);
            return;
        }
        // 1 stands for H264 and 0 for any other codec the search returns, such as H263. It is set
        // before StartMediaStreams, so that the choice is there when the streams start.
        session.SetVideoCodec(same(best->name, "H264") ? 1 : 0);
    }
    if (session.StartMediaStreams() == 0) {
        ZLog(connection, "Cannot start RTP!\n");
        session.Terminate(EndedByCannotStartRTP, false);
    }
}

// The candidates sit either directly in the session element or, for transport-info, one level down
// in "transport". list points to whichever holds them, so one loop serves both forms.
void VandrelManager::onCandidates(ZXmlElement& element, VandrelSession& session, bool transportInfo,
                                  const ZString& iqId, const ZString& from) {
    ZConnection* connection = context_.Connection();
    // Owns the element that list points to in the transport-info form, so it has to outlive the
    // loop below.
    std::unique_ptr<ZXmlElement> transport;
    ZXmlElement* list = &element;
    if (transportInfo) {
        ZLog(connection, "OnSession() transport-info block:\n");
        transport = element.FindChild("transport");
        if (transport == nullptr) {
            ZLog(connection, "OnSession() no trasnport stanza!\n");
            refuse(iqId, from, "bad-request");
            return;
        }
        list = transport.get();
    } else {
        ZLog(connection, "OnSession() old-style transport block:\n");
    }
    while (std::unique_ptr<ZXmlElement> child = list->NextChild()) {
        onCandidate(*child, session);
    }
    // The stanza is acknowledged as a whole: a candidate that onCandidate ignores or refuses does
    // not change the answer.
    callback_->DoIqSendResult(iqId, from);
}

// Takes udp candidates only. "rtp" and "video_rtp" go into the session's tables, an audio one
// being checked at once; "rtcp" just sets the peer's RTCP address. Any other name is ignored.
void VandrelManager::onCandidate(ZXmlElement& candidate, VandrelSession& session) {
    ZConnection* connection = context_.Connection();
    const std::unique_ptr<ZString> name = candidate.GetAttribute("name");
    const std::unique_ptr<ZString> network = candidate.GetAttribute("network");
    const std::unique_ptr<ZString> type = candidate.GetAttribute("type");
    const std::unique_ptr<ZString> protocol = candidate.GetAttribute("protocol");
    const std::unique_ptr<ZString> preference = candidate.GetAttribute("preference");
    const std::unique_ptr<ZString> username = candidate.GetAttribute("username");
    const std::unique_ptr<ZString> password = candidate.GetAttribute("password");
    const std::unique_ptr<ZString> generation = candidate.GetAttribute("generation");
    const std::unique_ptr<ZString> address = candidate.GetAttribute("address");
    const std::unique_ptr<ZString> port = candidate.GetAttribute("port");
    // The password and the user name are check secrets: the peer logs its own name cut to its prefix, and
    // both ends' lines reach the same log host, so a whole name here would complete the pair a check needs.
    ZLog(
        connection,
        "OnSession() Candidate: session_id = %s, name = %s\ntype = %s\nproto = %s, pref = %s\nusername = %s\n"
        "password = %s\ngeneration = %s\naddr = %s, port = %s\n",
        session.SessionId().c_str(), orNull(name), orNull(type), orNull(protocol), orNull(preference),
        username != nullptr ? VandrelAnnouncement::Redacted(*username).c_str() : "NULL",
        password != nullptr ? "***" : "NULL", orNull(generation), orNull(address), orNull(port));
    // Only the protocol and the name are required at this point. Other missing attributes become
    // empty texts below, and an empty user name then fails the 16-byte test for rtp and video_rtp.
    if (protocol == nullptr || name == nullptr || !same(*protocol, "udp")) {
        return;
    }
    // The call's modes have their own lock, which is never taken under the session mutex.
    const bool scrambled = session.Options().StunScramblingMode == 2;
    std::lock_guard<ZMutex> sessionLock(session.Mutex());
    const bool rtp = same(*name, "rtp");
    const bool videoRtp = same(*name, "video_rtp");
    if (rtp || videoRtp) {
        auto record = std::make_unique<VandrelCandidate>(
            valueOf(protocol), valueOf(preference), valueOf(username), valueOf(password), valueOf(type),
            valueOf(network), valueOf(generation), valueOf(address), valueOf(port), context_.Clock().Now());
        // A loopback candidate is kept even where the engine sends to none: its name lets the peer's checks
        // in, and it is sent to once a check came from it (`VandrelCandidate::heard`).
        if (!printableUsername(record->c_username) || !record->IsSendable(true)) {
            ZLog(connection, "OnSession() candidate refused\n");
            return;
        }
        VandrelCandidateTables& tables = session.Candidates();
        if (rtp) {
            // Audio candidates are told apart by address and port alone, so a second one at a
            // known address is dropped even if its user name is new. Video candidates are told
            // apart by user name, address and port together.
            if (tables.FindCandidateByAddress(record->c_address, record->c_port) != nullptr) {
                return;
            }
            // Copied out because record is moved into the table next and must not be read after
            // that, while sendCheck still needs these three.
            const ZString checkAddress = record->c_address;
            const ZString checkPort = record->c_port;
            const ZString checkUsername = record->c_username;
            // 0 means the table did not take the candidate, so there is nothing to send a check
            // to.
            if (tables.AddCandidate(std::move(record)) == 0) {
                return;
            }
            ZLog(connection, "OnSession() new audio candidate added, total: %d\n", tables.CountCandidates());
            sendCheck(session, checkAddress, checkPort, checkUsername, scrambled);
        } else if (tables.FindVideoCandidate(record->c_username, record->c_address, record->c_port) !=
                   nullptr) {
            ZLog(connection, "OnSession() video candidate exists!\n");
        } else if (tables.AddVideoCandidate(std::move(record)) != 0) {
            // No check is sent from here for a video candidate; only new audio ones get theirs at
            // once.
            ZLog(connection, "OnSession() new video candidate added\n");
        }
        return;
    }
    // An rtcp candidate of another type, such as "local", or without a type is ignored.
    if (same(*name, "rtcp") && type != nullptr && (same(*type, "stun") || same(*type, "relay"))) {
        session.SetPeerRtcp(valueOf(address), valueOf(port), valueOf(username));
    }
}

// Sends the first binding request to a new audio candidate. The caller holds the session mutex, as
// the candidate pointer comes straight from the session's table. Without an own candidate or a
// socket it quietly does nothing.
void VandrelManager::sendCheck(VandrelSession& session, const ZString& address, const ZString& port,
                               const ZString& username, bool scrambled) {
    VandrelMYCandidate* own = session.MyCandidate();
    UDPSTUNSocket* socket = session.Socket();
    if (own == nullptr || socket == nullptr) {
        return;
    }
    // Looked up again because the record now belongs to the table, and it is the table's object
    // that the check and last_ping_time must refer to.
    VandrelCandidate* candidate = session.Candidates().FindCandidateByAddress(address, port);
    sockaddr_in destination{};
    // On false, as for a loopback address where the context allows none, the candidate stays in
    // the table but gets no check now.
    if (candidate == nullptr || !candidate->GetDestination(context_.AllowLoopbackPeers(), &destination)) {
        return;
    }
    // The peer's name comes first and ours second, 32 characters in all: "AUDI00000000002A" and
    // "INIT00000000001F" give "AUDI00000000002AINIT00000000001F". The same text goes into the
    // request and into its record.
    ZString composed = username;
    composed.Append(own->c_username);
    STUNMessage request(kBindingRequest);
    request.AddUsername(composed.c_str());
    socket->SetRemoteAddress(address, port);
    // Read once, so that the record and last_ping_time carry the same moment. The record is made
    // before Write, so even the quickest answer finds its request noted.
    const uint64_t now = context_.Clock().Now();
    // Remembered so that its answer, and only its answer, makes the candidate available.
    session.AudioLink().checks.Record(request, composed, destination, candidate, now);
    // The length is given explicitly because the message is binary: type 0x0001 already starts
    // with a zero byte. Scrambling comes last, over the finished message, and only in mode 2.
    ZString datagram(request.data, request.length);
    if (scrambled) {
        ScrambleDatagram(datagram.data, datagram.length);
    }
    socket->Write(&datagram, destination);
    candidate->last_ping_time = now;
    ZString logged = VandrelAnnouncement::Redacted(username);
    logged.Append(VandrelAnnouncement::Redacted(own->c_username));
    ZLog(context_.Connection(), "OnSession() PING TO[%d]: %s:%s %s\n", 0, address.c_str(), port.c_str(),
         logged.c_str());
}

#include "app/Calls.h"

#include "app/CallQueue.h"
#include "app/ChatWindowView.h"
#include "app/EventSounds.h"
#include "app/ToastStackView.h"
#include "app/XmppConnectionPort.h"
#include "base/TimeFormat.h"
#include "call/VandrelSessionRelay.h"

#include <algorithm>

namespace quorvalen {

namespace {

constexpr char16_t kVoiceCodec[] = u"PCMY";
constexpr char16_t kVideoAudioCodec[] = u"PCMU";
constexpr char16_t kVideoCodec[] = u"H263";

/// A counted reference of our own to an element someone else holds.
RosterElementContainer shared(RosterElement* element) {
    element->addRef();
    return RosterElementContainer(element);
}

ZString utf8(const String& text) {
    const std::string bytes = text.toUtf8();
    return ZString(bytes.data(), static_cast<int>(bytes.size()));
}

/// The history line of a call that ends, by direction, the state it ended in and its kind; empty for a call
/// the user had ended already. suffix follows the time of a call that was answered.
String endLine(const CallInfo& call, int state, const String& jid, const String& time, const String& suffix,
               std::uint32_t& colour) {
    colour = Calls::kGrey;
    const bool video = call.video;
    if (state == 1 && call.incoming) {
        colour = Calls::kRed;
        return String(video ? u"Video call from " : u"Call from ") + jid + u" missed at " + time;
    }
    if (state == 1) {
        return String(video ? u"Video call with " : u"Call with ") + jid + u" not answered at " + time;
    }
    if (state == 2 || state == 3) {
        return String(video ? u"Video call ended with " : u"Call ended with ") + jid + u" at " + time + suffix;
    }
    return {};
}

}  // namespace

Calls::Calls(CallServices services, CallsHost& host) : services_(std::move(services)), host_(host) {}

Calls::~Calls() = default;

// The user's operations.

void Calls::startVoiceCall(RosterElement* contact) {
    if (contact == nullptr || callFor(contact) != nullptr) {
        return;
    }
    const String target = voiceJid(contact);
    if (!target.isEmpty()) {
        place(contact, target, false);
    }
}

void Calls::startVideoCall(RosterElement* contact) {
    if (contact == nullptr || callFor(contact) != nullptr) {
        return;
    }
    const String target = videoJid(contact);
    if (target.isEmpty()) {
        return;
    }
    const bool videoRuns =
        std::any_of(calls_.begin(), calls_.end(), [](const std::unique_ptr<CallInfo>& call) { return call->video; });
    if (videoRuns) {
        line(contact, String(u"You need to end current video call before you can start a new one."), kRed);
        return;
    }
    place(contact, target, true);
}

void Calls::startVoiceCallTo(const String& fullJid) {
    if (fullJid.isEmpty()) {
        return;
    }
    RosterElement* contact = host_.findCallContact(fullJid);
    if (contact == nullptr) {
        contact = host_.findOrCreateCallContact(fullJid);
        contact->voice = true;
        if (contact->fullJid.isEmpty()) {
            contact->fullJid = fullJid;
        }
    }
    host_.showCallChatView(contact, true);
    // The JID as given: a contact's other resources do not matter here.
    if (callFor(contact) == nullptr) {
        place(contact, fullJid, false);
    }
}

void Calls::place(RosterElement* contact, const String& target, bool video) {
    if (!host_.callConnectionReady()) {
        // The engine would ring until its own time-out with nobody reached: the user is told at once why.
        line(contact, String(video ? u"Video calling " : u"Calling ") + contact->jid + u" at " + now(),
             kGrey);
        line(contact,
             String(video ? u"Video call with " : u"Call with ") + contact->jid +
                 u" could not be started at " + now() + u": the connection to the server is down",
             kRed);
        return;
    }
    auto call = std::make_unique<CallInfo>();
    call->contact = shared(contact);
    call->state = 1;
    call->video = video;
    CallInfo& record = *call;
    calls_.push_back(std::move(call));
    host_.refreshCallContact(contact);
    updateRinging();
    line(contact, String(video ? u"Video calling " : u"Calling ") + contact->jid + u" at " + now(), kGrey);
    if (manager_ == nullptr) {
        removeRecord(&record);
        updateRinging();
        host_.refreshCallContact(contact);
        return;
    }
    VandrelCallOptions options = manager_->callOptions();
    options.StunScramblingMode = 2;
    bool queued = false;
    if (video) {
        // The own service's peers always take encrypted media; a peer of this program only when it says so.
        const String bare = target.substring(0, target.indexOf(String(u"/")) < 0 ? target.length()
                                                                                : target.indexOf(String(u"/")));
        if (!services_.serviceDomain.isEmpty() && bare.toLowerCase().endsWith(services_.serviceDomain.toLowerCase())) {
            options.MediaEncryptionMode = 2;
        } else if (target.indexOf(String(u"/quorvalen")) >= 0) {
            options.MediaEncryptionMode = contact->aesSupport ? 2 : 1;
        } else {
            options.MediaEncryptionMode = 1;
        }
        manager_->setCallOptions(options);
        queued = manager_->videoCall(target, kVideoAudioCodec, kVideoCodec);
    } else {
        options.MediaEncryptionMode = 2;
        options.SilenceMode = 2;
        manager_->setCallOptions(options);
        queued = manager_->call(target, kVoiceCodec);
    }
    if (queued) {
        return;
    }
    // The engine refused the call (a session with that peer exists, or too many calls): no record stays to
    // block the contact.
    removeRecord(&record);
    updateRinging();
    host_.refreshCallContact(contact);
    line(contact,
         String(video ? u"Video call with " : u"Call with ") + contact->jid + u" could not be started at " + now(),
         kRed);
}

void Calls::acceptCall(RosterElement* contact) {
    CallInfo* call = callFor(contact);
    if (call == nullptr || !call->incoming || call->state != 1) {
        return;
    }
    call->state = 2;
    if (manager_ != nullptr) {
        if (call->video) {
            manager_->videoAccept(call->sessionId, kVideoAudioCodec, kVideoCodec);
        } else {
            VandrelCallOptions options = manager_->callOptions();
            options.StunScramblingMode = 2;
            options.MediaEncryptionMode = 2;
            options.SilenceMode = 2;
            manager_->setCallOptions(options);
            manager_->accept(call->sessionId, kVoiceCodec);
        }
    }
    host_.refreshCallContact(contact);
    updateRinging();
    closeToasts(contact);
    stopFlashing(contact);
    makeCallActive(contact);
}

void Calls::endCall(RosterElement* contact) {
    if (contact == nullptr) {
        return;
    }
    // Every live call of the contact: an older one still running must not be left without a way to end it.
    std::vector<CallInfo*> live;
    for (const auto& call : calls_) {
        if (call->contact.get() == contact && call->state != 0) {
            live.push_back(call.get());
        }
    }
    for (CallInfo* call : live) {
        endOne(*call);
    }
}

void Calls::endOne(CallInfo& call) {
    const int previous = call.state;
    call.state = 0;
    RosterElementContainer contact = call.contact;
    host_.refreshCallContact(contact.get());
    updateRinging();
    if (call.incoming || call.microphoneMuted) {
        stopFlashing(contact.get());
    }
    closeToasts(contact.get());
    std::uint32_t colour = kGrey;
    const String text = endLine(call, previous, contact->jid, now(), String(), colour);
    const String sessionId = call.sessionId;
    if (sessionId.isEmpty()) {
        // The engine has not reported the session yet: its report finds no record and ends it then.
        removeRecord(&call);
    }
    line(contact.get(), text, colour);
    if (!endingAll_) {
        resumeHeldCall();
    }
    if (!sessionId.isEmpty() && manager_ != nullptr) {
        manager_->terminate(sessionId);
    }
}

void Calls::toggleMute(RosterElement* contact) {
    CallInfo* call = callFor(contact);
    if (call == nullptr || call->sessionId.isEmpty() || manager_ == nullptr) {
        return;
    }
    if (!manager_->muteMicrophone(call->sessionId, !call->microphoneMuted)) {
        return;
    }
    call->microphoneMuted = !call->microphoneMuted;
    host_.setCallChatFlashing(host_.callChatView(contact), call->microphoneMuted);
    host_.refreshCallContact(contact);
}

void Calls::makeCallActive(RosterElement* contact) {
    CallInfo* active = callFor(contact);
    if (active == nullptr || (active->state != 2 && active->state != 3) || manager_ == nullptr) {
        return;
    }
    if (active->onHold && manager_->muteSpeaker(active->sessionId, false) &&
        manager_->muteMicrophone(active->sessionId, false)) {
        active->onHold = false;
        active->microphoneMuted = false;
        host_.refreshCallContact(contact);
    }
    std::vector<RosterElementContainer> held;
    for (const auto& call : calls_) {
        if (call.get() == active || call->onHold || call->sessionId.isEmpty()) {
            continue;
        }
        if (manager_->muteMicrophone(call->sessionId, true) && manager_->muteSpeaker(call->sessionId, true)) {
            call->onHold = true;
            held.push_back(call->contact);
        }
    }
    for (const RosterElementContainer& other : held) {
        host_.refreshCallContact(other.get());
    }
}

void Calls::endAllCalls() {
    // A call placed a moment ago may have its session, and its initiate handed over, with the report still
    // queued: taken now, the session is ended with the others.
    std::vector<std::pair<String, String>> reports;
    {
        std::lock_guard<std::mutex> lock(reportedMutex_);
        reports.swap(reported_);
    }
    for (const auto& [sessionId, peer] : reports) {
        handleOutgoingCall(sessionId, peer);
    }
    endingAll_ = true;
    std::vector<CallInfo*> live;
    for (const auto& call : calls_) {
        if (call->state != 0) {
            live.push_back(call.get());
        }
    }
    for (CallInfo* call : live) {
        endOne(*call);
    }
    endingAll_ = false;
    // The engine wrote each terminate while the call ended; its writing is still queued for a later pass,
    // which would find the stream closed by the sign-off that called this.
    sendSessionIqs();
}

void Calls::sendSessionIqs() {
    std::deque<std::function<void(XmppConnectionPort&)>> due;
    {
        std::lock_guard<std::mutex> lock(outboxMutex_);
        due.swap(outbox_);
    }
    XmppConnectionPort* xmpp = host_.callConnection();
    if (xmpp == nullptr) {
        return;
    }
    for (const auto& write : due) {
        write(*xmpp);
    }
}

bool Calls::callKeepsFlashing(const RosterElement* contact) const {
    const CallInfo* call = callFor(contact);
    return call != nullptr && call->state != 0 && (call->incoming || call->microphoneMuted);
}

void Calls::setOwnJid(const String& jid) {
    std::lock_guard<std::mutex> lock(jidMutex_);
    ownJid_ = jid;
}

// CallStates

std::optional<CallState> Calls::callOf(const RosterElement* contact) const {
    const CallInfo* call = callFor(contact);
    if (call == nullptr) {
        return std::nullopt;
    }
    return CallState{call->state, call->incoming, call->video, call->microphoneMuted, call->onHold, call->sessionId};
}

bool Calls::levels(const String& sessionId, int& input, int& output) const {
    int inputPercent = 0;
    int outputPercent = 0;
    if (manager_ == nullptr || sessionId.isEmpty() || !manager_->levels(sessionId, inputPercent, outputPercent)) {
        return false;
    }
    // The engine gives percent of full scale; the meters step in decibels of the sample values.
    input = inputPercent * 32767 / 100;
    output = outputPercent * 32767 / 100;
    return true;
}

// The engine's threads: copies only, posted to the UI thread.

void Calls::onIncomingCall(const String& sessionId, const String& peer, bool video) {
    post(video ? "Calls::handleIncomingVideoCall" : "Calls::handleIncomingCall",
         [this, sessionId, peer, video] { handleIncomingCall(sessionId, peer, video); });
}

void Calls::onOutgoingCall(const String& sessionId, const String& peer, bool video) {
    {
        std::lock_guard<std::mutex> lock(reportedMutex_);
        reported_.emplace_back(sessionId, peer);
    }
    post(video ? "Calls::handleOutgoingVideoCall" : "Calls::handleOutgoingCall",
         [this, sessionId] { takeOutgoingReport(sessionId); });
}

void Calls::onOutgoingAccepted(const String& sessionId, const String&) {
    post("Calls::handleOutgoingAccepted", [this, sessionId] { handleOutgoingAccepted(sessionId); });
}

void Calls::onEstablished(const String& sessionId, const String&) {
    post("Calls::handleEstablished", [this, sessionId] { handleEstablished(sessionId); });
}

void Calls::onReleased(const String& sessionId, const String&, int reason, int) {
    post("Calls::handleReleased", [this, sessionId, reason] { handleReleased(sessionId, reason); });
}

void Calls::onVideoError(const String& sessionId, int code, int) {
    post("Calls::handleVideoError", [this, sessionId, code] { handleVideoError(sessionId, code); });
}

void Calls::sendIqResult(const String& iqId, const String& to) {
    queueSessionIq([iqId, to](XmppConnectionPort& xmpp) {
        xmpp.sendRaw(String::fromUtf8(VandrelSessionRelay::ResultIq(utf8(iqId), utf8(to))));
    });
}

void Calls::sendIqSet(const String& to, const String& sessionElement) {
    queueSessionIq([to, sessionElement](XmppConnectionPort& xmpp) {
        // The connection's own counter, which takes its lock: ids never repeat across threads.
        const std::string id = xmpp.nextId().toUtf8();
        xmpp.sendRaw(String::fromUtf8(VandrelSessionRelay::SetIq(id, utf8(to), utf8(sessionElement))));
    });
}

void Calls::sendIqError(const String& iqId, const String& to, const String& condition) {
    queueSessionIq([iqId, to, condition](XmppConnectionPort& xmpp) {
        xmpp.sendRaw(String::fromUtf8(VandrelSessionRelay::ErrorIq(utf8(iqId), utf8(to), utf8(condition))));
    });
}

String Calls::ownJid() {
    std::lock_guard<std::mutex> lock(jidMutex_);
    return ownJid_;
}

// The handlers (UI thread).

void Calls::handleIncomingCall(const String& sessionId, const String& peer, bool video) {
    if (callBySession(sessionId) != nullptr) {
        return;
    }
    if (video && std::any_of(calls_.begin(), calls_.end(),
                             [](const std::unique_ptr<CallInfo>& call) { return call->video; })) {
        // One video call at a time: the second is ended without a word.
        if (manager_ != nullptr) {
            manager_->terminate(sessionId);
        }
        return;
    }
    RosterElement* contact = host_.findCallContact(peer);
    if (contact == nullptr) {
        // A stranger calls: a contact outside the roster, able to take the call back.
        contact = host_.findOrCreateCallContact(peer);
        (video ? contact->video : contact->voice) = true;
    }
    auto call = std::make_unique<CallInfo>();
    call->contact = shared(contact);
    call->state = 1;
    call->incoming = true;
    call->video = video;
    call->sessionId = sessionId;
    call->peerJid = peer;
    const RosterElementContainer keep = call->contact;
    calls_.push_back(std::move(call));
    if (ToastStackView* toasts = services_.toasts) {
        if (video) {
            toasts->addVideoCall(keep);
        } else {
            toasts->addCall(keep);
        }
    }
    host_.refreshCallContact(contact);
    updateRinging();
    host_.showCallChatView(contact, false);
    line(contact, String(video ? u"Incoming video call from " : u"Incoming call from ") + contact->jid + u" at " + now(),
         kGrey);
    host_.setCallChatFlashing(host_.callChatView(contact), true);
}

void Calls::handleOutgoingCall(const String& sessionId, const String& peer) {
    RosterElement* contact = host_.findCallContact(peer);
    CallInfo* call = nullptr;
    for (const auto& candidate : calls_) {
        if (candidate->contact.get() == contact && !candidate->incoming && candidate->sessionId.isEmpty()) {
            call = candidate.get();
        }
    }
    if (call == nullptr || call->state == 0) {
        // Nobody waits for this session any more (the user ended the call before the engine made it).
        if (manager_ != nullptr) {
            manager_->terminate(sessionId);
        }
        return;
    }
    call->sessionId = sessionId;
    call->peerJid = peer;
}

void Calls::takeOutgoingReport(const String& sessionId) {
    String peer;
    {
        std::lock_guard<std::mutex> lock(reportedMutex_);
        const auto found = std::find_if(reported_.begin(), reported_.end(),
                                        [&](const auto& report) { return report.first == sessionId; });
        if (found == reported_.end()) {
            // Taken by a sign-off already.
            return;
        }
        peer = found->second;
        reported_.erase(found);
    }
    handleOutgoingCall(sessionId, peer);
}

void Calls::handleOutgoingAccepted(const String& sessionId) {
    CallInfo* call = liveCallOf(sessionId);
    if (call == nullptr) {
        return;
    }
    call->state = 2;
    RosterElementContainer contact = call->contact;
    host_.refreshCallContact(contact.get());
    updateRinging();
    makeCallActive(contact.get());
}

void Calls::handleEstablished(const String& sessionId) {
    CallInfo* call = liveCallOf(sessionId);
    if (call == nullptr) {
        return;
    }
    call->state = 3;
    host_.refreshCallContact(call->contact.get());
}

void Calls::handleReleased(const String& sessionId, int reason) {
    if (reason == 3 && services_.probeRelays) {
        services_.probeRelays();
    }
    CallInfo* call = callBySession(sessionId);
    if (call == nullptr) {
        return;
    }
    const CallInfo kept = *call;
    removeRecord(call);
    RosterElement* contact = kept.contact.get();
    host_.refreshCallContact(contact);
    closeToasts(contact);
    updateRinging();
    if (kept.incoming || kept.microphoneMuted) {
        stopFlashing(contact);
    }
    // A session this program ended for a video error ends by the local user in the engine's eyes; the
    // user is told the error instead.
    const int shownReason = reason == 0 && kept.videoError != 0 ? kept.videoError : reason;
    std::uint32_t colour = kGrey;
    const String text = endLine(kept, kept.state, contact->jid, now(),
                                String(u" (") + reasonName(shownReason) + u")", colour);
    if (!text.isEmpty()) {
        line(contact, text, colour);
        if (reason == kPlayAudioError || reason == kRecordAudioError) {
            deviceLine(contact, reason);
        }
    }
    if (kept.state != 0) {
        if (CallInfo* held = findHeldCall()) {
            RosterElementContainer heldContact = held->contact;
            makeCallActive(heldContact.get());
            host_.showCallChatView(heldContact.get(), true);
        }
    }
    if (services_.afterCall) {
        services_.afterCall();
    }
}

void Calls::handleVideoError(const String& sessionId, int code) {
    if (CallInfo* call = callBySession(sessionId)) {
        call->videoError = code;
        line(call->contact.get(), videoErrorText(code), kRed);
        if (code == kCameraAccessError) {
            deviceLine(call->contact.get(), code);
        }
    }
    if (manager_ != nullptr) {
        manager_->terminate(sessionId);
    }
}

// Look-ups.

CallInfo* Calls::callFor(const RosterElement* contact) const {
    if (contact == nullptr) {
        return nullptr;
    }
    CallInfo* newest = nullptr;
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        if ((*it)->contact.get() != contact) {
            continue;
        }
        if ((*it)->state != 0) {
            return it->get();
        }
        if (newest == nullptr) {
            newest = it->get();
        }
    }
    return newest;
}

CallInfo* Calls::callBySession(const String& sessionId) const {
    if (sessionId.isEmpty()) {
        return nullptr;
    }
    for (const auto& call : calls_) {
        if (call->sessionId == sessionId) {
            return call.get();
        }
    }
    return nullptr;
}

CallInfo* Calls::liveCallOf(const String& sessionId) {
    CallInfo* call = callBySession(sessionId);
    if (call != nullptr && call->state == 0) {
        // The user ended the call before this event ran: the session is ended again, not revived.
        if (manager_ != nullptr) {
            manager_->terminate(sessionId);
        }
        return nullptr;
    }
    return call;
}

CallInfo* Calls::findHeldCall() const {
    for (const auto& call : calls_) {
        if (call->state != 0 && call->onHold) {
            return call.get();
        }
    }
    return nullptr;
}

String Calls::reasonName(int reason) {
    static const char16_t* const kNames[] = {
        u"EndedByLocalUser",         u"EndedByRemoteUser",           u"EndedByRemoteRejected",
        u"EndedByTransportFail",     u"EndedByLocalNoAnswer",        u"EndedByRemoteNoAnswer",
        u"EndedByCannotStartRTP",    u"EndedByInitFailed",           u"EndedByNoCompatibleVideoCodecs",
        u"EndedByNoDecoderAvailable", u"EndedByCameraReadError",     u"EndedByCameraAccessError",
        u"EndedByNoEncoderAvailable", u"EndedByPlayAudioError",      u"EndedByRecordAudioError"};
    if (reason < 0 || reason >= static_cast<int>(std::size(kNames))) {
        return String(u"EndedByUnknown");
    }
    return String(kNames[reason]);
}

String Calls::videoErrorText(int code) {
    switch (code) {
    case 8: return String(u"Cannot find compatible video codecs");
    case 9: return String(u"The system is not allowing access to required video decoder");
    case 10: return String(u"Error ocurred while reading from camera");
    case 11: return String(u"The system is not allowing access to the camera");
    // The engine also reports a missing encoder; the user is told the nearest thing the table has.
    case 12: return String(u"The system is not allowing access to required video decoder");
    default: return String(u"Unknown error");
    }
}

// Helpers.

void Calls::queueSessionIq(std::function<void(XmppConnectionPort&)> write) {
    {
        std::lock_guard<std::mutex> lock(outboxMutex_);
        outbox_.push_back(std::move(write));
    }
    post("Calls::sendSessionIqs", [this] { sendSessionIqs(); });
}

void Calls::post(const char* name, std::function<void()> handler) {
    if (services_.queue != nullptr) {
        services_.queue->post(owner_.token(), name, std::move(handler));
    }
}

String Calls::now() const {
    return formatDateTimeShort(services_.localTime ? services_.localTime() : currentLocalTime());
}

void Calls::line(RosterElement* contact, const String& text, std::uint32_t colour) {
    if (ChatWindowView* view = host_.callChatView(contact)) {
        host_.appendCallLine(*view, text, colour);
    }
}

void Calls::deviceLine(RosterElement* contact, int reason) {
    const String failure = services_.deviceFailure ? services_.deviceFailure(reason) : String();
    const String detail = failure.isEmpty() ? String(u".") : String(u": ") + failure + u".";
    if (reason == kPlayAudioError) {
        line(contact, String(u"The sound output failed") + detail, kRed);
    } else if (reason == kRecordAudioError) {
        line(contact, String(u"The microphone failed") + detail, kRed);
    } else if (reason == kCameraAccessError) {
        line(contact, String(u"The camera failed") + detail + u" A voice call works without a camera.", kRed);
    }
}

void Calls::resumeHeldCall() {
    if (CallInfo* held = findHeldCall()) {
        RosterElementContainer contact = held->contact;
        makeCallActive(contact.get());
        host_.showCallChatView(contact.get(), true);
    }
}

void Calls::removeRecord(const CallInfo* call) {
    calls_.erase(std::remove_if(calls_.begin(), calls_.end(),
                                [call](const std::unique_ptr<CallInfo>& each) { return each.get() == call; }),
                 calls_.end());
}

void Calls::updateRinging() {
    EventSounds* sounds = services_.sounds;
    if (sounds == nullptr) {
        return;
    }
    sounds->stopAll();
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        if ((*it)->state == 1) {
            sounds->playLoop((*it)->incoming ? EventSounds::kIncomingCallSound : EventSounds::kRingingSound);
            return;
        }
    }
}

void Calls::closeToasts(RosterElement* contact) {
    ToastStackView* toasts = services_.toasts;
    if (toasts == nullptr) {
        return;
    }
    toasts->removeForContact(contact);
    // A newer call of the same contact still rings: its toast stays.
    const CallInfo* call = callFor(contact);
    if (call != nullptr && call->incoming && call->state == 1) {
        if (call->video) {
            toasts->addVideoCall(call->contact);
        } else {
            toasts->addCall(call->contact);
        }
    }
}

void Calls::stopFlashing(RosterElement* contact) {
    if (ChatWindowView* view = host_.callChatView(contact)) {
        view->setFlashing(false);
    }
}

}  // namespace quorvalen

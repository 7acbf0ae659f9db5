/*
 * Sets up and tears down one XMPP connection, and keeps the state that its own thread and the
 * application's threads share. The constructor derives user, domain, host and port from the
 * settings; `run` then serves the connection and turns the final code into a listener call. Two
 * locks divide the work: `listenerMutex_` covers switching and calling the listener, `mutex_`
 * covers the JIDs, the presence state, the id counter and the table of pending requests. A request
 * enters that table through `addPending` and leaves it through `takePending`, once an answer with
 * its id comes from an acceptable sender.
 */
#include "FastXmpp.h"

#include "base/JidText.h"
#include "base/TextUtils.h"
#include "xmpp/JidClassification.h"
#include "xmpp/XmppNames.h"

namespace quorvalen {

namespace {

// Without the separator the whole text comes back, so a username typed as "ann" is still a usable
// user part.
String textBefore(const String& text, char16_t separator) {
    int at = text.indexOf(String(std::u16string(1, separator)));
    return at < 0 ? text : text.substring(0, at);
}

// Unlike `textBefore`, gives an empty text when the separator is missing; `initialDomain` relies
// on that to notice a username without a domain.
String textAfterFirst(const String& text, char16_t separator) {
    int at = text.indexOf(String(std::u16string(1, separator)));
    return at < 0 ? String() : text.substring(at + 1);
}

String initialDomain(const XmppConnectionSettings& settings) {
    String domain = textAfterFirst(settings.username, u'@');
    if (settings.account == String(accounttype::kGoogleTalk)) {
        if (domain.isEmpty()) {
            domain = settings.googleMailDomain;
        }
    } else if (settings.account == String(accounttype::kQuorvalen) ||
               settings.account == String(accounttype::kRegisterQuorvalen)) {
        domain = settings.serviceDomain;
    } else if (settings.account == String(accounttype::kGizmoProject)) {
        domain = settings.gizmoDomain;
    }
    // Checked last, so a registration or recovery overrides the domain chosen for any account
    // type.
    if (settings.registrationRequested || settings.recoveryRequested) {
        domain = settings.registrationDomain;
    }
    return domain;
}

}  // namespace

String bareJid(const String& jid) {
    return textBefore(jid, u'/').toLowerCase();
}

// `host_` and `port_` fall back to `connectHost` and `connectPort` when the settings leave them
// empty, while `hostSetting_` and `portSetting_` keep the raw values, so an empty setting can
// still be told from a given one.
FastXmpp::FastXmpp(FastXmppListener* listener, const String& encryptionMode, bool rosterLoaded,
                   const XmppConnectionSettings& settings)
    : settings_(settings),
      language_(u"en"),
      recoveryMode_(settings.recoveryRequested),
      registrationMode_(settings.registrationRequested),
      formPayload_(settings.registrationFormPayload),
      accountType_(settings.account),
      user_(textBefore(settings.username, u'@')),
      password_(settings.password),
      domain_(initialDomain(settings)),
      host_(settings.host.isEmpty() ? settings.connectHost : settings.host),
      port_(settings.port.isEmpty() ? settings.connectPort : settings.port),
      encryptionMode_(encryptionMode),
      hostSetting_(settings.host),
      portSetting_(settings.port),
      rosterLoaded_(rosterLoaded),
      compression_(settings.compression),
      idPrefix_(randomString(10)),
      listener_(listener != nullptr ? listener : &nullListener_),
      stream_(std::make_unique<XmppStream>()),
      randomText_([](int count) { return randomString(count); }) {
    // The secrets live in their own members; the copy kept for the fixed names holds none.
    settings_.password = String();
    settings_.registrationFormPayload = String();
    stream_->connection().setNetwork(settings.network);
    stream_->connection().setTrustedFingerprint(settings.trustedFingerprint);
}

FastXmpp::~FastXmpp() {
    stop();
    // The abort ends a blocked read or handshake, so the thread finishes promptly; its members must
    // outlive it.
    join();
}

void FastXmpp::run() {
    int result = connectAndServe();
    if (result == kExchangeFinished) {
        return;
    }
    if (result == kAuthFailed) {
        notify([](FastXmppListener& l) { l.onXmppAuthFailed(); });
    } else if (result == kCaptchaRequired) {
        // Copied before `notify`, so `mutex_` is already released when the listener lock is taken.
        String token = getCaptchaToken();
        notify([&](FastXmppListener& l) { l.onXmppCaptchaRequired(token); });
    } else {
        notify([&](FastXmppListener& l) { l.onXmppError(result); });
    }
}

bool FastXmpp::sendRaw(const String& text) {
    // A failed write is reported on the calling thread, before this returns.
    int result = stream_->send(text);
    if (result != 0) {
        notify([&](FastXmppListener& l) { l.onXmppError(result); });
        return false;
    }
    return true;
}

void FastXmpp::stop() {
    // The order matters: the listener goes first so that failures caused by closing no longer
    // reach it, and the socket is aborted last because `close` still has its final text to write.
    setListener(nullptr);
    abort_.Raise();
    stream_->close();
    stream_->connection().abort();
}

void FastXmpp::limitWrites(std::chrono::milliseconds bound) {
    // The bound becomes one fixed point in time, so several writes share it instead of each
    // getting the full duration.
    stream_->connection().limitWrites(std::chrono::steady_clock::now() + bound);
}

void FastXmpp::setRandomText(std::function<String(int)> source) {
    randomText_ = std::move(source);
}

void FastXmpp::setListener(FastXmppListener* listener) {
    std::lock_guard<ZMutex> hold(listenerMutex_);
    // Null is never stored, which lets `notify` dereference the pointer unchecked.
    listener_ = listener != nullptr ? listener : &nullListener_;
}

String FastXmpp::getFullJid() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return fullJid_;
}

String FastXmpp::getBareJid() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return bareJid_;
}

String FastXmpp::getResource() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return resource_;
}

String FastXmpp::getCaptchaToken() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return captchaToken_;
}

String FastXmpp::nextId() {
    std::lock_guard<std::mutex> hold(mutex_);
    // The counter is shared with `addPending`: `nextId`, `addPending`, `nextId` on a new object
    // give "1", the prefix followed by "2", then "3".
    return String::number(++idCounter_);
}

String FastXmpp::addPending(int kind, const String& to, int detail) {
    std::lock_guard<std::mutex> hold(mutex_);
    String id = idPrefix_ + String::number(++idCounter_);
    pending_[id] = Pending{kind, to, detail};
    return id;
}

int FastXmpp::takePending(const String& id, const String& from, int* detail) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto entry = pending_.find(id);
    if (entry == pending_.end()) {
        return 0;
    }
    const String& to = entry->second.to;
    bool answered;
    if (to.isEmpty() || sameJid(to, bareJid_)) {
        // The server answers for the account: without from or with the account's bare JID, and a request
        // without to also from the domain.
        String domain = bareJid_.isEmpty() ? domain_.toLowerCase() : jidDomain(bareJid_);
        answered = from.isEmpty() || sameJid(from, bareJid_) || (to.isEmpty() && sameJid(from, domain));
    } else {
        answered = sameJid(from, to);
    }
    if (!answered) {
        // The entry stays, so a stanza from the wrong sender cannot use up the request before its
        // real answer arrives.
        return 0;
    }
    // Read before the erase, which invalidates `entry` and the reference `to`. The kinds start at
    // 5, so 0 is free to mean no match.
    int kind = entry->second.kind;
    if (detail != nullptr) {
        *detail = entry->second.detail;
    }
    pending_.erase(entry);
    return kind;
}

int FastXmpp::getShow() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return show_;
}

int FastXmpp::getPriority() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return priority_;
}

String FastXmpp::getStatusText() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return statusText_;
}

String FastXmpp::getPhotoHash() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return photoHash_;
}

Vector<String> FastXmpp::getDefaultStatusList() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return defaultStatusList_;
}

Vector<String> FastXmpp::getDndStatusList() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return dndStatusList_;
}

}  // namespace quorvalen

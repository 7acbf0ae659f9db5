#pragma once

#include "base/String.h"
#include "base/Thread.h"
#include "base/Vector.h"
#include "base/XmlElement.h"
#include "base/ZMutex.h"
#include "net/AbortSignal.h"
#include "xmpp/FastXmppListener.h"
#include "xmpp/FastXmppNullListener.h"
#include "xmpp/XmppConnectionSettings.h"
#include "xmpp/XmppStream.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

class ZConnection;

namespace quorvalen {

/// Looks up the XMPP client service of the domain by DNS SRV ("_xmpp-client._tcp." + domain) on the
/// network context. 0 with host and port set; otherwise the resolver's code (-1 without a context, or once
/// the abort signal is raised) with both outs empty.
int resolveXmppServer(ZConnection* network, const String& domain, String& host, String& port,
                      const AbortSignal* abort = nullptr);

/// The bare form of a JID: the text before the first "/" (all of it without one), lower-cased.
String bareJid(const String& jid);

/// One XMPP client connection with a thread of its own. The application makes one per sign-in attempt,
/// hands it its listener and the settings of the attempt, and resumes the thread; the thread connects,
/// negotiates, signs in, then reads and dispatches stanzas until the connection ends, and reports how it
/// ended with exactly one listener call (see `run`). A new connection always means a new object.
///
/// Threads: the connection's own thread runs `run`; the application's threads call the senders,
/// `sendRaw`, `nextId`, the getters and `stop`. Writes are serialised by the connection; the id counter,
/// the pending-request table, the JIDs and the presence state are guarded by one lock of the object.
/// Listener calls are made under a lock that `stop` and `setListener` also take, so once either has
/// returned the previous listener receives nothing more (a call already running finishes first).
///
/// Ownership: the listener is not owned. Owners call `stop` and delete the object once its thread has
/// finished (the controller's list of workers does so). Destroying it earlier stops the
/// connection and then waits for the thread: `stop` ends a blocked connect, TLS handshake, read, DNS SRV
/// look-up or host-name look-up at once (the system's resolver is left to finish on a helper thread of its
/// own), so that wait is short.
class FastXmpp : public Thread {
public:
    /// Result codes of `connectAndServe` besides -1 and the sockets' negative results.
    static constexpr int kAuthFailed = -14001;
    static constexpr int kCaptchaRequired = -14002;
    /// The server's TLS certificate did not verify for the domain; `getPeerFingerprint` names it, so the
    /// user can be asked whether to trust it (`XmppConnectionSettings::trustedFingerprint`).
    static constexpr int kUntrustedCertificate = SocketConnection::kUntrustedCertificate;
    /// A registration or password-recovery exchange ended the connection as planned.
    static constexpr int kExchangeFinished = -15001;

    /// The thread is created suspended; the caller resumes it. The settings are copied.
    FastXmpp(FastXmppListener* listener, const String& encryptionMode, bool rosterLoaded,
             const XmppConnectionSettings& settings);
    ~FastXmpp() override;

    /// The whole life of the connection: server choice, connect, negotiation, sign-in, roster, read loop.
    /// Returns the code that ended it.
    int connectAndServe();
    /// After the stream is open: TLS, compression, a registration or recovery exchange when asked for,
    /// authentication, resource binding and session. 0 when the session is established, else a code.
    int negotiate();
    /// Asks for the roster (unless already asked together with the session) and dispatches one element.
    int requestRoster();
    /// Asks for the Google shared status and dispatches one element.
    int requestSharedStatus();

    /// Writes the text as it is. False, after reporting the write's result through `onXmppError`, when the
    /// write failed.
    bool sendRaw(const String& text);
    /// The JIDs bound for this connection (empty before).
    String getFullJid() const;
    String getBareJid() const;
    /// The next request id: "1" for the first request of this object, then "2", ...
    String nextId();
    /// Kinds of the requests whose answers the dispatcher tells apart.
    enum PendingKind {
        kDiscoItems = 5,
        kDiscoInfo = 6,
        kRegisterForm = 7,
        kRegisterSubmit = 8,
        kExecuteCommand = 9,
        kSearchForm = 10,
        kSearchSubmit = 11,
        kVCard = 12,
        /// A room's affiliation list (muc#admin get), answered through `onXmppMucList`.
        kMucAdminList = 13,
        /// A room's configuration form (muc#owner get), answered through `onXmppMucOwnerForm`.
        kMucOwnerForm = 14,
    };
    /// Registers a request of that kind to the JID (empty for one the server answers for the account) and
    /// returns the id to write it with: the next request number behind a random prefix of this object, so
    /// that nobody else can guess it. Call it before writing the request. detail is what the request asked
    /// within its kind (the affiliation of a room list), handed back with the answer.
    String addPending(int kind, const String& to, int detail = 0);
    /// The kind of the request that an iq or error message with this id and from answers, removing the
    /// entry; 0 when the id is not pending or the answer does not come from the JID asked (the entry stays).
    /// A request without `to` is answered without from, by the account's bare JID or by its domain. The
    /// request's detail goes to detail when it is given.
    int takePending(const String& id, const String& from, int* detail = nullptr);

    // Senders. Each writes one text through the stream and returns true; a failed write is reported through
    // `onXmppError` with the write's result and gives false. Any thread (normally the application's);
    // nothing waits for an answer. Texts from the user or from other JIDs are escaped; payloads built by the
    // caller (form contents) go in unchanged. Show codes: 1 available, 2 dnd, 3 away, 4 chat, 5 xa, 6
    // invisible; a presence with show 6 carries type 'invisible' only on the service's own domain, and
    // elsewhere is sent as unavailable so that contacts stop seeing the user (a Google account hides
    // through its shared status and sends an ordinary presence).

    /// The full presence (capabilities, show, status, priority, avatar hash), to one JID or (to empty) all.
    bool sendPresence(const String& statusText, const String& photoHash, int show, int priority,
                      const String& to);
    /// Stores the own presence, then announces it: the shared status on a Google account, else a broadcast.
    bool setPresence(const String& statusText, int show, int priority);
    /// The first presence after sign-in: available with priority 100 (a Google account only announces its
    /// capabilities and stores nothing).
    bool sendInitialPresence(const String& statusText);
    /// The stored presence, addressed to the JID (the answer to its probe).
    bool sendPresenceTo(const String& jid);
    /// A Google account's status: a presence, then the shared-status set with the recent-status lists.
    bool setSharedStatus(const String& statusText, int show);
    bool denySubscription(const String& jid);
    bool allowSubscription(const String& jid);
    /// Asks for the contact's presence and grants ours, in one write.
    bool allowAndRequestSubscription(const String& jid);
    /// Stores a changed avatar hash and broadcasts the presence again; an unchanged hash sends nothing.
    void setPhotoHash(const String& hash);

    /// Subscription request and roster set in one write; the contact's own request is then granted once
    /// without asking (`takeAutoAllow`).
    bool addContactWithGroup(const String& jid, const String& name, const String& group);
    bool addContact(const String& jid);
    bool addContactNamed(const String& jid, const String& name);
    bool updateContact(const String& jid, const String& name, const String& group);
    /// Removes the roster item (and a pending automatic grant for the JID); no unsubscribe presence.
    bool removeContact(const String& jid);
    /// A chat message with the chat state "active".
    bool sendChatMessage(const String& jid, const String& body);
    void sendComposing(const String& jid);
    void sendActive(const String& jid);
    /// True once for a JID added as a contact: its subscription request is to be granted without asking.
    /// The grant is used up by this call. For the dispatcher.
    bool takeAutoAllow(const String& jid);

    /// The join presence to room/nick (with the stored show, status, avatar hash and capabilities). The
    /// password is sent only when not empty.
    bool joinRoomWithPassword(const String& room, const String& nick, const String& password);
    bool joinRoom(const String& room, const String& nick);
    /// The presence that changes the nick in a joined room: the join presence to room/nick without the
    /// room's join element, so that the room does not take it for a new join.
    bool changeRoomNick(const String& room, const String& nick);
    bool leaveRoom(const String& room, const String& nick);
    bool sendGroupMessage(const String& room, const String& body);
    bool setRoomSubject(const String& room, const String& subject);
    /// The occupant's role (occupant = room/nick). Role codes: 3 moderator, 2 participant, 1 visitor, else
    /// none.
    bool setRoomRole(const String& occupant, int role, const String& reason);
    /// The JID's affiliation in the room (addressed without any resource of room). Affiliation codes: 4
    /// owner, 3 admin, 2 member, 1 outcast, else none.
    bool setRoomAffiliation(const String& room, const String& jid, int affiliation, const String& reason);
    bool setRoomAffiliationNoReason(const String& room, const String& jid, int affiliation);
    /// Answered through `onXmppMucList` with the affiliation asked, and only by the room JID as given (a
    /// `kMucAdminList` request).
    bool requestRoomAffiliationList(const String& room, int affiliation);
    /// Answered through `onXmppVCard` or `onXmppVCardError`.
    bool requestVCard(const String& jid);
    bool requestOwnVCard();

    // Requests answered through the listener slots of their `PendingKind`. Node, session id
    // and action are left out when empty (a command's node is always written).
    bool requestDiscoItems(const String& jid, const String& node);
    bool requestDiscoInfo(const String& jid, const String& node);
    bool requestRegisterForm(const String& jid);
    bool submitRegisterForm(const String& jid, const String& payload);
    bool executeCommand(const String& jid, const String& node, const String& sessionId, const String& action,
                        const String& payload);
    bool requestSearchForm(const String& jid);
    bool submitSearchForm(const String& jid, const String& payload);
    /// A command to the service's bot (its session element with the text as body); the bot answers with
    /// an iq of its own, not by id.
    bool sendHalvermossCommand(const String& jid, const String& body);

    /// Answers a request with an empty result, with the request's id, addressed to its sender (no address
    /// for a request that came without from). False, after reporting the write's result through
    /// `onXmppError`, when the write failed.
    bool sendEmptyResult(const String& to, const String& id);
    /// Answers a "jabber:iq:time" request with the UTC stamp and the local display text, as
    /// `sendEmptyResult` addresses it.
    bool sendTimeResult(const String& to, const String& id, const String& utc, const String& display);
    /// Refuses a request with the service-unavailable error, as `sendEmptyResult` addresses it.
    bool sendServiceUnavailable(const String& to, const String& id);

    /// Detaches and closes the connection: switches to the null listener (nothing more reaches the previous
    /// one), sends the unavailable presence and the stream end once, and aborts the socket and the server
    /// look-up, which ends a blocked read, connect or look-up at once. The thread then finishes on its own.
    /// Any thread; harmless twice.
    void stop();
    /// Every write from now on (the senders', the keep-alive's, `stop`'s closing text) gives up once the
    /// time has passed rather than wait longer for a server that stopped reading; an earlier limit is kept.
    /// For a connection about to be stopped. Any thread.
    void limitWrites(std::chrono::milliseconds bound);
    /// Switches the listener (null selects the embedded null listener).
    void setListener(FastXmppListener* listener);
    /// Replaces the source of random characters (A-Z, a-z, 0-9) for client nonces and the resource, the
    /// kernel's generator by default. Only before `resume`; for tests that need fixed values.
    void setRandomText(std::function<String(int count)> source);
    FastXmppListener* listener() const { return listener_.load(); }

    /// The stream, for writing the call engine's stanzas (`XmppStream::send`).
    XmppStream& stream() { return *stream_; }
    String getStreamId() const { return stream_->getStreamId(); }
    /// SHA-256 fingerprint of the server's certificate (the refused one after `kUntrustedCertificate`).
    String getPeerFingerprint() const { return stream_->connection().peerFingerprint(); }
    /// The CAPTCHA token of the last token request that demanded one.
    String getCaptchaToken() const;

    // The account this connection signs in to, as the constructor derived it.
    const String& getAccountType() const { return accountType_; }
    const String& getUser() const { return user_; }
    const String& getDomain() const { return domain_; }
    const String& getEncryptionMode() const { return encryptionMode_; }
    /// The resource of the last negotiation (empty before).
    String getResource() const;

    // Own presence state and the Google shared-status lists.
    int getShow() const;
    int getPriority() const;
    String getStatusText() const;
    String getPhotoHash() const;
    Vector<String> getDefaultStatusList() const;
    Vector<String> getDndStatusList() const;

protected:
    /// Connects and serves, then reports the result: nothing for `kExchangeFinished`, `onXmppAuthFailed`
    /// for `kAuthFailed`, `onXmppCaptchaRequired` for `kCaptchaRequired`, `onXmppError` with the code for
    /// every other result (-1 when a working connection ends).
    void run() override;

    /// Hands one received stanza on: to the listener, to an automatic answer, or nowhere. Connection
    /// thread only.
    void dispatch(XmlElement stanza);

    /// Calls through the current listener under the listener lock.
    template <typename Call>
    void notify(Call call) {
        std::lock_guard<ZMutex> hold(listenerMutex_);
        call(*listener_.load());
    }

    /// Sends the stanza and reads the one element that follows: 0 with answer set, or the send's or the
    /// read's failure.
    int exchange(const String& stanza, XmlElement& answer);
    // Sign-in. Each gives 0, `kAuthFailed` when the credentials are refused, -1 for an unexpected answer,
    // or a send or read failure.
    /// SASL PLAIN.
    int authPlain(const String& password, const String& user);
    /// SASL DIGEST-MD5; -1 also when the server's rspauth does not prove that it knows the password.
    int authDigestMd5(const String& domain, const String& user, const String& password);
    /// SASL X-GOOGLE-TOKEN with a token from `clientLogin` for user@domain; `kCaptchaRequired` (with the
    /// CAPTCHA token kept for `getCaptchaToken`) when the token service demands a CAPTCHA.
    int authGoogleToken(const String& user, const String& password, const String& domain);
    /// Asks the token service (`XmppConnectionSettings::clientLoginUrl`, HTTPS only) for a token: 0 with the
    /// Auth token, `kCaptchaRequired` with the CAPTCHA token, `kAuthFailed`, or -1.
    int clientLogin(const String& email, const String& password, String& token);
    /// The non-SASL login (jabber:iq:auth), by digest when offered; the password itself only over TLS or
    /// when the user chose "no_encryption" (-1 otherwise).
    int authLegacy(const String& password, const String& resource, const String& user,
                   const String& streamId);

private:
    // Steps of the negotiation.
    int negotiateTls();
    /// Compresses the stream when the setting asks for it, the last features offered zlib and it is not
    /// compressed yet.
    int negotiateCompression();
    /// The in-band registration exchange, or the password-recovery one: fetches the form or submits the
    /// filled one. 0 only after an accepted registration; else `kExchangeFinished` or a failure.
    int formExchange(bool registration);
    /// Sets sasl to false when the non-SASL login was used.
    int authenticate(bool& sasl);
    /// Whether the password itself may be handed to the server: over TLS, or when the user chose no
    /// encryption at all.
    bool passwordMayBeSent() const;
    int bindResource();
    int openSession();
    void buildResource();
    /// Sends the stanza, then reads elements until the iq answering the id arrives (other stanzas are
    /// passed over, up to a bound, and a ping among them is answered): 0 with out set to it, else a send's
    /// or a read's failure, or -1.
    int exchangeById(const String& stanza, const String& id, XmlElement& out);
    bool isSslAlways() const;
    bool isFixedPortAccount() const;
    /// The port of a direct TLS connection: the fixed server's for account types with one.
    String directTlsPort() const;
    String presetHost() const;
    String rosterRequest(const String& id) const;
    /// What a presence with show 6 becomes for this account.
    enum class InvisibleForm { TypeInvisible, Ordinary, Unavailable };
    InvisibleForm invisibleForm() const;
    /// The own presence (show, status, avatar hash, capabilities) to room/nick, with join (the room's join
    /// element, or empty) as its first child.
    String roomPresence(const String& room, const String& nick, const String& join);

    // The dispatcher's rules and parsers.
    void dispatchPresence(XmlElement presence);
    void dispatchMessage(XmlElement message);
    void dispatchIq(XmlElement iq);
    void dispatchAnswer(int kind, int detail, XmlElement iq, const String& from, const String& type);
    /// False when no rule took the iq.
    bool dispatchRequest(XmlElement iq, const String& from, const String& id, const String& type);
    /// Whether the stanza is a ping ("urn:xmpp:ping" get), which is answered with an empty result.
    static bool isPing(XmlElement stanza);
    /// The empty result `sendEmptyResult` sends.
    static String emptyResult(const String& to, const String& id);
    void onDiscoItemsResult(const String& from, XmlElement query);
    void onDiscoInfoResult(const String& from, XmlElement query);
    void onSharedStatus(XmlElement iq);
    /// Without from, or from the account's bare JID: what the server says for the account.
    bool isFromAccount(const String& from) const;
    bool isTransport(const String& from) const;
    /// The bare JID of from is a room this connection sent a join presence to.
    bool isRoomAskedToJoin(const String& from) const;

    // Fixed at construction.
    XmppConnectionSettings settings_;
    const String language_;
    const bool recoveryMode_;
    const bool registrationMode_;
    const String formPayload_;
    const String accountType_;
    String user_;
    const String password_;
    String domain_;
    String host_;
    String port_;
    const String encryptionMode_;
    const String hostSetting_;
    const String portSetting_;
    const bool rosterLoaded_;
    const bool compression_;
    const String idPrefix_;  // before the numbers of the requests answers are matched to

    // Raised by stop: ends the server look-up (the socket has its own switch, reached through the stream).
    AbortSignal abort_;
    FastXmppNullListener nullListener_;
    std::atomic<FastXmppListener*> listener_;
    ZMutex listenerMutex_;
    std::unique_ptr<XmppStream> stream_;
    bool rosterRequested_ = false;
    std::function<String(int)> randomText_;

    // Guarded by mutex_.
    mutable std::mutex mutex_;
    String captchaToken_;
    String fullJid_;
    String bareJid_;
    String resource_;
    int idCounter_ = 0;
    struct Pending {
        int kind;
        String to;
        int detail;
    };
    std::map<String, Pending> pending_;
    int show_ = 1;
    int priority_ = 100;
    String statusText_;
    String photoHash_;
    std::map<String, String> autoAllow_;
    /// Rooms (lower-cased bare JIDs) a join presence went to: their error presences are the rooms' own.
    std::set<String> roomsAsked_;
    Vector<String> defaultStatusList_;
    Vector<String> dndStatusList_;
};

}  // namespace quorvalen

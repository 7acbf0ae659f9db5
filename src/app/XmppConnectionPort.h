#pragma once

#include "base/String.h"
#include "base/Vector.h"

#include <chrono>

namespace quorvalen {

class FastXmppListener;

/// The controller's narrow view of one XMPP connection (`FastXmpp`): the requests the controller makes and
/// the state it reads, so that tests can put a recording fake in its place. Concerns add what they send.
///
/// Thread: any (as `FastXmpp`'s senders). Once `setListener` or `stop` has returned, the previous listener
/// receives nothing more. Errors: a sender's failed write gives false and is reported to the listener's
/// `onXmppError`, as the engine does.
class XmppConnectionPort {
public:
    virtual ~XmppConnectionPort() = default;
    /// Switches the listener; null selects the connection's own null listener.
    virtual void setListener(FastXmppListener* listener) = 0;
    /// Closes the connection (unavailable presence and stream end, once) and aborts its socket; its thread
    /// then finishes on its own. Harmless twice.
    virtual void stop() = 0;
    /// Every write from now on, of any thread, gives up once `bound` has passed rather than wait longer for
    /// a server that stopped reading; a write that finds room still goes out. An earlier limit is kept when
    /// it ends sooner. For a connection about to close, whose last words must not hold its owner up.
    virtual void limitWrites(std::chrono::milliseconds bound) { (void)bound; }

    virtual String getFullJid() const = 0;
    virtual String getBareJid() const = 0;
    /// SHA-256 fingerprint of the server's certificate (the refused one after an untrusted certificate).
    virtual String getPeerFingerprint() const = 0;
    virtual int getShow() const = 0;
    virtual int getPriority() const = 0;
    virtual String getStatusText() const = 0;
    /// The next request id of this connection.
    virtual String nextId() = 0;

    virtual bool sendInitialPresence(const String& statusText) = 0;
    virtual bool setPresence(const String& statusText, int show, int priority) = 0;
    virtual bool sendChatMessage(const String& jid, const String& body) = 0;
    virtual bool joinRoomWithPassword(const String& room, const String& nick, const String& password) = 0;
    virtual bool requestVCard(const String& jid) = 0;
    virtual bool requestOwnVCard() = 0;

    // Own status and the periodic messages. The defaults answer as a connection that has none of it, for
    // fakes of concerns that do not use them.
    virtual String getPhotoHash() const { return {}; }
    /// A Google account's recent status texts for the shows "default" and "dnd", newest first.
    virtual Vector<String> getDefaultStatusList() const { return {}; }
    virtual Vector<String> getDndStatusList() const { return {}; }
    /// Writes the text to the stream as it is (the keep-alive space).
    virtual bool sendRaw(const String& text) {
        (void)text;
        return false;
    }
    /// The stored presence, addressed to one JID.
    virtual bool sendPresenceTo(const String& jid) {
        (void)jid;
        return false;
    }
    /// A command to the service's bot.
    virtual bool sendServiceCommand(const String& jid, const String& body) {
        (void)jid;
        (void)body;
        return false;
    }

    // Commands on contacts, rooms and the own vCard. The defaults send nothing, for fakes of concerns that
    // do not use them.
    /// The hash the own presence advertises from now on (empty withdraws it); the presence is sent again
    /// when it changed.
    virtual void setPhotoHash(const String& hash) { (void)hash; }
    virtual bool addContact(const String& jid) { return (void)jid, false; }
    /// A subscription request and a roster entry with that name (no group).
    virtual bool addContactNamed(const String& jid, const String& name) { return (void)jid, (void)name, false; }
    virtual bool updateContact(const String& jid, const String& name, const String& group) {
        return (void)jid, (void)name, (void)group, false;
    }
    virtual bool removeContact(const String& jid) { return (void)jid, false; }
    virtual bool allowAndRequestSubscription(const String& jid) { return (void)jid, false; }
    virtual bool denySubscription(const String& jid) { return (void)jid, false; }
    virtual bool requestRegisterForm(const String& jid) { return (void)jid, false; }
    virtual bool setRoomRole(const String& occupant, int role, const String& reason) {
        return (void)occupant, (void)role, (void)reason, false;
    }
    virtual bool setRoomAffiliation(const String& room, const String& jid, int affiliation, const String& reason) {
        return (void)room, (void)jid, (void)affiliation, (void)reason, false;
    }
    virtual bool setRoomAffiliationNoReason(const String& room, const String& jid, int affiliation) {
        return (void)room, (void)jid, (void)affiliation, false;
    }
    virtual bool requestRoomAffiliationList(const String& room, int affiliation) {
        return (void)room, (void)affiliation, false;
    }
    /// The presence to room/nick that changes the nick in a joined room (not a join: the room sends no
    /// subject or history again).
    virtual bool changeRoomNick(const String& room, const String& nick) { return (void)room, (void)nick, false; }
    /// The unavailable presence to room/nick.
    virtual bool leaveRoom(const String& room, const String& nick) { return (void)room, (void)nick, false; }
    virtual bool setRoomSubject(const String& room, const String& subject) {
        return (void)room, (void)subject, false;
    }

    // Discovery, ad-hoc commands, search and registration forms. Each request is answered through the
    // listener slot of its kind, and only by the JID it was sent to. An empty node, session id or action is
    // left out (a command's node is always written); payloads are the form's XML as it goes out. The
    // defaults send nothing.
    virtual bool requestDiscoItems(const String& jid, const String& node) { return (void)jid, (void)node, false; }
    virtual bool requestDiscoInfo(const String& jid, const String& node) { return (void)jid, (void)node, false; }
    virtual bool executeCommand(const String& jid, const String& node, const String& sessionId,
                                const String& action, const String& payload) {
        return (void)jid, (void)node, (void)sessionId, (void)action, (void)payload, false;
    }
    virtual bool requestSearchForm(const String& jid) { return (void)jid, false; }
    virtual bool submitSearchForm(const String& jid, const String& payload) {
        return (void)jid, (void)payload, false;
    }
    virtual bool submitRegisterForm(const String& jid, const String& payload) {
        return (void)jid, (void)payload, false;
    }

    // Chats.
    /// The chat states "composing" and "active" to that JID.
    virtual void sendComposing(const String& jid) = 0;
    virtual void sendActive(const String& jid) = 0;
    virtual bool sendGroupMessage(const String& room, const String& body) = 0;
};

}  // namespace quorvalen

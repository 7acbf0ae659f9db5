/*
 * Declares the adapter that puts a FastXmpp behind the connection port. Users of the port see only
 * the overriding methods, while FastXmppConnector, which holds the concrete type, also uses xmpp()
 * to start the object and isFinished() to learn when it may be deleted. The wrapper and the
 * wrapped object live and die together, so a port pointer handed out by the connector is valid
 * only until the connector deletes the worker.
 */
#pragma once

#include "app/XmppConnectionPort.h"

#include <memory>

namespace quorvalen {

// The declaration is enough for the reference and the unique_ptr below, because the constructor
// and destructor are defined in the .cpp file, where the full type is known.
class FastXmpp;

/// `XmppConnectionPort` over a real `FastXmpp`, which it owns. Destroy it only once the connection's thread
/// has ended (`isFinished`); the worker list does so.
class FastXmppConnection : public XmppConnectionPort {
public:
    explicit FastXmppConnection(std::unique_ptr<FastXmpp> xmpp);
    // Must stay out of line: a destructor defaulted here would have to delete an incomplete
    // FastXmpp, which does not compile.
    ~FastXmppConnection() override;

    // Lends the object without giving up ownership; the connector calls resume() through it, once
    // the worker is in its list.
    FastXmpp& xmpp() { return *xmpp_; }
    // Not an override, so code that holds only the port cannot ask this; the connector's worker
    // list can.
    bool isFinished() const;

    void setListener(FastXmppListener* listener) override;
    void stop() override;
    void limitWrites(std::chrono::milliseconds bound) override;
    String getFullJid() const override;
    String getBareJid() const override;
    String getPeerFingerprint() const override;
    int getShow() const override;
    int getPriority() const override;
    String getStatusText() const override;
    String nextId() override;
    bool sendInitialPresence(const String& statusText) override;
    bool setPresence(const String& statusText, int show, int priority) override;
    bool sendChatMessage(const String& jid, const String& body) override;
    bool joinRoomWithPassword(const String& room, const String& nick, const String& password) override;
    bool requestVCard(const String& jid) override;
    bool requestOwnVCard() override;
    String getPhotoHash() const override;
    Vector<String> getDefaultStatusList() const override;
    Vector<String> getDndStatusList() const override;
    bool sendRaw(const String& text) override;
    bool sendPresenceTo(const String& jid) override;
    bool sendServiceCommand(const String& jid, const String& body) override;
    void setPhotoHash(const String& hash) override;
    bool addContact(const String& jid) override;
    bool addContactNamed(const String& jid, const String& name) override;
    bool updateContact(const String& jid, const String& name, const String& group) override;
    bool removeContact(const String& jid) override;
    bool allowAndRequestSubscription(const String& jid) override;
    bool denySubscription(const String& jid) override;
    bool requestRegisterForm(const String& jid) override;
    bool setRoomRole(const String& occupant, int role, const String& reason) override;
    bool setRoomAffiliation(const String& room, const String& jid, int affiliation, const String& reason) override;
    bool setRoomAffiliationNoReason(const String& room, const String& jid, int affiliation) override;
    bool requestRoomAffiliationList(const String& room, int affiliation) override;
    bool changeRoomNick(const String& room, const String& nick) override;
    bool leaveRoom(const String& room, const String& nick) override;
    bool setRoomSubject(const String& room, const String& subject) override;
    bool requestDiscoItems(const String& jid, const String& node) override;
    bool requestDiscoInfo(const String& jid, const String& node) override;
    bool executeCommand(const String& jid, const String& node, const String& sessionId, const String& action,
                        const String& payload) override;
    bool requestSearchForm(const String& jid) override;
    bool submitSearchForm(const String& jid, const String& payload) override;
    bool submitRegisterForm(const String& jid, const String& payload) override;
    void sendComposing(const String& jid) override;
    void sendActive(const String& jid) override;
    bool sendGroupMessage(const String& room, const String& body) override;

private:
    // Set once by the constructor and not replaced afterwards, so a reference from xmpp() holds as
    // long as this wrapper does.
    std::unique_ptr<FastXmpp> xmpp_;
};

}  // namespace quorvalen

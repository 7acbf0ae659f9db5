/*
 * Passes the calls of the connection port on to the FastXmpp object it owns, so that callers such
 * as the forms concern depend on the port and not on the protocol class. Arguments go through
 * unchanged and results come back as FastXmpp gave them; the owned pointer is the only state.
 * FastXmppConnector builds the wrapper, lists it, and only then resumes the wrapped object. No
 * checks, escaping or retries are added here, so rules about valid values lie with the caller or
 * with FastXmpp.
 */
#include "app/FastXmppConnection.h"

#include "xmpp/FastXmpp.h"

namespace quorvalen {

// Takes over the object, and the caller's pointer is empty afterwards. It must not be null, since
// the methods below dereference it without a check.
FastXmppConnection::FastXmppConnection(std::unique_ptr<FastXmpp> xmpp) : xmpp_(std::move(xmpp)) {}

// FastXmpp's destructor stops the connection and waits for its thread, should it still run.
FastXmppConnection::~FastXmppConnection() = default;

// Read by FastXmppConnector::reap, which deletes a worker only when this is true and the worker is
// not the current connection.
bool FastXmppConnection::isFinished() const {
    return xmpp_->isFinished();
}
// The connector passes null here before stop() when it is destroyed, so the listener is detached
// before the threads are waited for.
void FastXmppConnection::setListener(FastXmppListener* listener) {
    xmpp_->setListener(listener);
}
// Leaves this object and the wrapped one in place; deleting them is a separate step that the
// connector takes.
void FastXmppConnection::stop() {
    xmpp_->stop();
}
void FastXmppConnection::limitWrites(std::chrono::milliseconds bound) {
    xmpp_->limitWrites(bound);
}
String FastXmppConnection::getFullJid() const {
    return xmpp_->getFullJid();
}
String FastXmppConnection::getBareJid() const {
    return xmpp_->getBareJid();
}
String FastXmppConnection::getPeerFingerprint() const {
    return xmpp_->getPeerFingerprint();
}
int FastXmppConnection::getShow() const {
    return xmpp_->getShow();
}
int FastXmppConnection::getPriority() const {
    return xmpp_->getPriority();
}
String FastXmppConnection::getStatusText() const {
    return xmpp_->getStatusText();
}
String FastXmppConnection::nextId() {
    return xmpp_->nextId();
}

bool FastXmppConnection::sendInitialPresence(const String& statusText) {
    return xmpp_->sendInitialPresence(statusText);
}

// show and priority are both int, so swapped arguments would still compile; the order is text,
// show, priority here and in FastXmpp.
bool FastXmppConnection::setPresence(const String& statusText, int show, int priority) {
    return xmpp_->setPresence(statusText, show, priority);
}

bool FastXmppConnection::sendChatMessage(const String& jid, const String& body) {
    return xmpp_->sendChatMessage(jid, body);
}

bool FastXmppConnection::joinRoomWithPassword(const String& room, const String& nick,
                                              const String& password) {
    return xmpp_->joinRoomWithPassword(room, nick, password);
}

bool FastXmppConnection::requestVCard(const String& jid) {
    return xmpp_->requestVCard(jid);
}
bool FastXmppConnection::requestOwnVCard() {
    return xmpp_->requestOwnVCard();
}

String FastXmppConnection::getPhotoHash() const { return xmpp_->getPhotoHash(); }

Vector<String> FastXmppConnection::getDefaultStatusList() const { return xmpp_->getDefaultStatusList(); }

Vector<String> FastXmppConnection::getDndStatusList() const { return xmpp_->getDndStatusList(); }

bool FastXmppConnection::sendRaw(const String& text) { return xmpp_->sendRaw(text); }

bool FastXmppConnection::sendPresenceTo(const String& jid) { return xmpp_->sendPresenceTo(jid); }

// The one method that calls a FastXmpp method of another name; the arguments and their order stay
// the same.
bool FastXmppConnection::sendServiceCommand(const String& jid, const String& body) {
    return xmpp_->sendHalvermossCommand(jid, body);
}

void FastXmppConnection::setPhotoHash(const String& hash) { xmpp_->setPhotoHash(hash); }

bool FastXmppConnection::addContact(const String& jid) { return xmpp_->addContact(jid); }

bool FastXmppConnection::addContactNamed(const String& jid, const String& name) {
    return xmpp_->addContactNamed(jid, name);
}

bool FastXmppConnection::updateContact(const String& jid, const String& name, const String& group) {
    return xmpp_->updateContact(jid, name, group);
}

bool FastXmppConnection::removeContact(const String& jid) { return xmpp_->removeContact(jid); }

bool FastXmppConnection::allowAndRequestSubscription(const String& jid) {
    return xmpp_->allowAndRequestSubscription(jid);
}

bool FastXmppConnection::denySubscription(const String& jid) { return xmpp_->denySubscription(jid); }

// The form is not part of the result: it arrives later as an event, which for a password change
// ends up in FormEvents::onRegisterForm.
bool FastXmppConnection::requestRegisterForm(const String& jid) { return xmpp_->requestRegisterForm(jid); }

bool FastXmppConnection::setRoomRole(const String& occupant, int role, const String& reason) {
    return xmpp_->setRoomRole(occupant, role, reason);
}

bool FastXmppConnection::setRoomAffiliation(const String& room, const String& jid, int affiliation,
                                            const String& reason) {
    return xmpp_->setRoomAffiliation(room, jid, affiliation, reason);
}

bool FastXmppConnection::requestRoomAffiliationList(const String& room, int affiliation) {
    return xmpp_->requestRoomAffiliationList(room, affiliation);
}

bool FastXmppConnection::setRoomAffiliationNoReason(const String& room, const String& jid, int affiliation) {
    return xmpp_->setRoomAffiliationNoReason(room, jid, affiliation);
}

bool FastXmppConnection::changeRoomNick(const String& room, const String& nick) {
    return xmpp_->changeRoomNick(room, nick);
}

bool FastXmppConnection::leaveRoom(const String& room, const String& nick) { return xmpp_->leaveRoom(room, nick); }

bool FastXmppConnection::setRoomSubject(const String& room, const String& subject) {
    return xmpp_->setRoomSubject(room, subject);
}

bool FastXmppConnection::requestDiscoItems(const String& jid, const String& node) {
    return xmpp_->requestDiscoItems(jid, node);
}

bool FastXmppConnection::requestDiscoInfo(const String& jid, const String& node) {
    return xmpp_->requestDiscoInfo(jid, node);
}

// With five strings in a row the compiler cannot notice an exchanged node and sessionId, so
// callers must keep to this order.
bool FastXmppConnection::executeCommand(const String& jid, const String& node, const String& sessionId,
                                        const String& action, const String& payload) {
    return xmpp_->executeCommand(jid, node, sessionId, action, payload);
}

bool FastXmppConnection::requestSearchForm(const String& jid) { return xmpp_->requestSearchForm(jid); }

bool FastXmppConnection::submitSearchForm(const String& jid, const String& payload) {
    return xmpp_->submitSearchForm(jid, payload);
}

// FormEvents passes the form's submitXml() as the payload and, on false, ends the password change
// at once.
bool FastXmppConnection::submitRegisterForm(const String& jid, const String& payload) {
    return xmpp_->submitRegisterForm(jid, payload);
}

// Nothing is returned here or by sendActive, so a caller cannot learn from the call whether the
// notice went out.
void FastXmppConnection::sendComposing(const String& jid) {
    xmpp_->sendComposing(jid);
}
void FastXmppConnection::sendActive(const String& jid) {
    xmpp_->sendActive(jid);
}
bool FastXmppConnection::sendGroupMessage(const String& room, const String& body) {
    return xmpp_->sendGroupMessage(room, body);
}

}  // namespace quorvalen

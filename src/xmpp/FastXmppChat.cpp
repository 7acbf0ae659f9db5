// Roster edits and one-to-one chat of FastXmpp.

#include "base/XmlEscape.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/XmppNamespaces.h"

namespace quorvalen {

namespace {

// Builds and sends the stanzas for roster edits and one-to-one chat, passing each finished text to
// sendRaw. JIDs, names, groups and bodies go through xmlEscape because they are spliced into
// markup. Adding a contact also marks its JID in autoAllow_, under mutex_; takeAutoAllow uses that
// mark up when the contact's own subscribe arrives, and removing the contact clears it.
String chatState(const String& jid, const char* state) {
    return "<message to='" + xmlEscape(jid) + "' type='chat'><" + state + " xmlns='" + ns::kChatStates +
           "'/></message>";
}

}  // namespace

bool FastXmpp::addContactWithGroup(const String& jid, const String& name, const String& group) {
    String text = "<presence to='" + xmlEscape(jid) + "' type='subscribe'/><iq type='set' id='" + nextId() +
                  "'><query xmlns='jabber:iq:roster'><item jid='" + xmlEscape(jid) + "'";
    // An empty name leaves the attribute out altogether, whereas updateContact writes name='' in
    // that case.
    if (!name.isEmpty()) {
        text += " name='" + xmlEscape(name) + "'";
    }
    text += "><group>" + xmlEscape(group) + "</group></item></query></iq>";
    {
        // The mark is set before the stanzas go out, since the contact's subscribe could otherwise
        // arrive and find none. The block releases the lock before sendRaw writes.
        std::lock_guard<std::mutex> hold(mutex_);
        autoAllow_[jid] = String("1");
    }
    return sendRaw(text);
}

bool FastXmpp::addContact(const String& jid) {
    return addContactWithGroup(jid, String(), String());
}

bool FastXmpp::addContactNamed(const String& jid, const String& name) {
    return addContactWithGroup(jid, name, String());
}

bool FastXmpp::updateContact(const String& jid, const String& name, const String& group) {
    return sendRaw("<iq type='set' id='" + nextId() + "'><query xmlns='jabber:iq:roster'><item jid='" +
                   xmlEscape(jid) + "' name='" + xmlEscape(name) + "' ><group>" + xmlEscape(group) +
                   "</group></item></query></iq>");
}

bool FastXmpp::removeContact(const String& jid) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        autoAllow_.erase(jid);
    }
    return sendRaw("<iq type='set' id='" + nextId() + "' ><query xmlns='jabber:iq:roster'><item jid='" +
                   xmlEscape(jid) + "' subscription='remove'></item></query></iq>");
}

bool FastXmpp::takeAutoAllow(const String& jid) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Test and removal are one step under the lock, so one mark approves one request.
    return autoAllow_.erase(jid) != 0;
}

bool FastXmpp::sendChatMessage(const String& jid, const String& body) {
    return sendRaw("<message to='" + xmlEscape(jid) + "' type='chat' ><body>" + xmlEscape(body) +
                   "</body><active xmlns='" + ns::kChatStates + "'/></message>");
}

void FastXmpp::sendComposing(const String& jid) {
    sendRaw(chatState(jid, "composing"));
}

void FastXmpp::sendActive(const String& jid) {
    sendRaw(chatState(jid, "active"));
}

}  // namespace quorvalen

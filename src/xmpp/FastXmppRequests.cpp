// Requests of FastXmpp that wait for an answer by id (discovery, registration, commands, search), and the
// service bot's command.

#include "base/XmlEscape.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/XmppNamespaces.h"

namespace quorvalen {

namespace {

const char* const kCommandsNamespace = "http://jabber.org/protocol/commands";

// Leaves the iq element open; each caller must add the closing tag. The id and type are written
// unescaped, the address is escaped.
String iqStart(const String& id, const String& jid, const char* type) {
    return "<iq id='" + id + "' to='" + xmlEscape(jid) + "' type='" + type + "'>";
}

// An empty node leaves the attribute out altogether, which asks about the address itself and not
// about a node with an empty name.
String discoQuery(const String& id, const String& jid, const char* ns, const String& node) {
    return iqStart(id, jid, "get") + "<query xmlns='" + ns + "' " +
           (node.isEmpty() ? String() : "node='" + xmlEscape(node) + "'") + "/></iq>";
}

String emptyQuery(const String& id, const String& jid, const char* ns) {
    return iqStart(id, jid, "get") + "<query xmlns='" + ns + "'/></iq>";
}

// The payload is inserted as raw XML, so the caller must hand over well-formed markup with its
// text already escaped.
String filledQuery(const String& id, const String& jid, const char* ns, const String& payload) {
    return iqStart(id, jid, "set") + "<query xmlns='" + ns + "'>" + payload + "</query></iq>";
}

}  // namespace

// addPending supplies the id while the stanza is being built, hence before sendRaw runs, so the
// request is on record before its answer can arrive. The other requests built with addPending rely
// on the same order.
bool FastXmpp::requestDiscoItems(const String& jid, const String& node) {
    return sendRaw(discoQuery(addPending(kDiscoItems, jid), jid, ns::kDiscoItems, node));
}

bool FastXmpp::requestDiscoInfo(const String& jid, const String& node) {
    return sendRaw(discoQuery(addPending(kDiscoInfo, jid), jid, ns::kDiscoInfo, node));
}

bool FastXmpp::requestRegisterForm(const String& jid) {
    return sendRaw(emptyQuery(addPending(kRegisterForm, jid), jid, "jabber:iq:register"));
}

bool FastXmpp::submitRegisterForm(const String& jid, const String& payload) {
    return sendRaw(filledQuery(addPending(kRegisterSubmit, jid), jid, "jabber:iq:register", payload));
}

// An empty sessionId or action omits that attribute, as when a command is first started and no
// session exists yet. The node is written in every case, and the payload is raw XML.
bool FastXmpp::executeCommand(const String& jid, const String& node, const String& sessionId,
                              const String& action, const String& payload) {
    String text = iqStart(addPending(kExecuteCommand, jid), jid, "set") + "<command xmlns='" +
                  kCommandsNamespace + "' node='" + xmlEscape(node) + "'";
    if (!sessionId.isEmpty()) {
        text += " sessionid='" + xmlEscape(sessionId) + "'";
    }
    if (!action.isEmpty()) {
        text += " action='" + xmlEscape(action) + "'";
    }
    return sendRaw(text + ">" + payload + "</command></iq>");
}

bool FastXmpp::requestSearchForm(const String& jid) {
    return sendRaw(emptyQuery(addPending(kSearchForm, jid), jid, "jabber:iq:search"));
}

bool FastXmpp::submitSearchForm(const String& jid, const String& payload) {
    return sendRaw(filledQuery(addPending(kSearchSubmit, jid), jid, "jabber:iq:search", payload));
}

// Takes its id from nextId and not from addPending, so no pending request is recorded for the
// answer. The body is plain text and is escaped here.
bool FastXmpp::sendHalvermossCommand(const String& jid, const String& body) {
    return sendRaw("<iq id='" + nextId() + "' type='set' to='" + xmlEscape(jid) +
                   "'><halvermoss xmlns:ses='" + xmlEscape(settings_.serviceSessionNamespace) + "'><body>" +
                   xmlEscape(body) + "</body></halvermoss></iq>");
}

}  // namespace quorvalen

// How FastXmpp hands received stanzas on: the entry step and the presence and message rules.

#include "base/BidiIsolation.h"
#include "base/JidText.h"
#include "base/TimeFormat.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/JidClassification.h"
#include "xmpp/StanzaErrorCode.h"
#include "xmpp/XmppCodes.h"
#include "xmpp/XmppNamespaces.h"

namespace quorvalen {

namespace {

const int kInvisible = 6;

bool isNamed(XmlElement element, const char* name) {
    return element.name() == String(name);
}

bool isAvailability(const String& type) {
    return type.isEmpty() || type == String("unavailable");
}

// A child of the multi-user-chat family marks a room presence, whatever follows the namespace.
bool isRoomPresence(XmlElement presence) {
    XmlElement child;
    while (presence.nextChild(child)) {
        if (isNamed(child, "x") && child.attribute("xmlns").startsWith(String(ns::kMuc))) {
            return true;
        }
    }
    return false;
}

// When a room message was sent: the XEP-0203 stamp that current servers add, in the legacy form the
// listener reads, else the legacy element's stamp as it came.
String delayStamp(XmlElement message) {
    String legacy;
    bool legacySeen = false;
    XmlElement child;
    while (message.nextChild(child)) {
        String space = child.attribute("xmlns");
        if (isNamed(child, "delay") && space == String(ns::kDelay)) {
            String stamp = legacyDelayStamp(child.attribute("stamp"));
            if (!stamp.isEmpty()) {
                return stamp;
            }
        } else if (!legacySeen && isNamed(child, "x") && space == String(ns::kLegacyDelay)) {
            legacy = child.attribute("stamp");
            legacySeen = true;
        }
    }
    return legacy;
}

}  // namespace

bool FastXmpp::isFromAccount(const String& from) const {
    return from.isEmpty() || sameJid(from, getBareJid());
}

void FastXmpp::dispatch(XmlElement stanza) {
    String name = stanza.name();
    if (name == String("presence")) {
        dispatchPresence(stanza);
    } else if (name == String("message")) {
        dispatchMessage(stanza);
    } else if (name == String("iq")) {
        dispatchIq(stanza);
    }
}

void FastXmpp::dispatchPresence(XmlElement presence) {
    const String type = presence.attribute("type");
    const String from = presence.attribute("from");
    // Today's servers refuse a join without the room's child in their error: a room asked to join is known.
    if (isRoomPresence(presence) || (type == String("error") && isRoomAskedToJoin(from))) {
        if (isAvailability(type)) {
            notify([&](FastXmppListener& l) { l.onXmppGroupChatPresence(presence); });
            return;
        }
        if (type == String("error")) {
            XmlElement error = presence.child("error");
            String code = stanzaErrorCode(error);
            String text = error.child("text").text();
            notify([&](FastXmppListener& l) { l.onXmppGroupChatError(from, code, text); });
            return;
        }
    } else {
        if (isAvailability(type)) {
            notify([&](FastXmppListener& l) { l.onXmppPresence(presence); });
            return;
        }
        if (type == String("subscribe")) {
            if (takeAutoAllow(from)) {
                allowSubscription(from);
            } else {
                notify([&](FastXmppListener& l) { l.onXmppSubscribe(from); });
            }
            return;
        }
    }
    // Probes come from the account's own server or its other resources; a stranger learns nothing, and
    // nobody does while the user is invisible.
    if (type == String("probe") && getShow() != kInvisible) {
        String bare = getBareJid();
        if (sameJid(stripResource(from), bare) || sameJid(from, jidDomain(bare))) {
            sendPresenceTo(from);
        }
    }
}

void FastXmpp::dispatchMessage(XmlElement message) {
    const String type = message.attribute("type");
    const String from = message.attribute("from");
    const String id = message.attribute("id");
    const String body = message.child("body").text();
    if (type == String("error")) {
        if (!id.isEmpty() && takePending(id, from) != 0) {
            return;
        }
        XmlElement error = message.child("error");
        String code = stanzaErrorCode(error);
        String text;
        if (!body.isEmpty()) {
            // The bounced message is the user's own text from before, or a peer's: an isolate of its own, so
            // that its direction marks cannot reorder the bracket and the error text after it, and a reader
            // of the text can tell where it ends whatever brackets it holds.
            text += "[" + isolated(body) + "] ";
        }
        text += error.child("text").text();
        notify([&](FastXmppListener& l) { l.onXmppErrorMessage(from, code, text); });
        return;
    }
    XmlElement data = message.child("data");
    if (data.attribute("xmlns") == String(ns::kIbb)) {
        notify([&](FastXmppListener& l) { l.onXmppIbbData(from, id, data, 0); });
        return;
    }
    const String subject = message.child("subject").text();
    if (type == String("groupchat") && (!subject.isEmpty() || !body.isEmpty())) {
        String stamp = delayStamp(message);
        notify([&](FastXmppListener& l) { l.onXmppGroupMessage(from, body, stamp, subject); });
        return;
    }
    XmlElement child;
    while (message.nextChild(child)) {
        if (child.attribute("xmlns") == String(ns::kChatStates)) {
            if (isNamed(child, "composing")) {
                notify([&](FastXmppListener& l) { l.onXmppComposeMessageStart(from); });
            } else {
                notify([&](FastXmppListener& l) { l.onXmppComposeMessageStop(from); });
            }
            break;
        }
    }
    if (!body.isEmpty()) {
        notify([&](FastXmppListener& l) { l.onXmppMessage(from, body); });
    }
}

}  // namespace quorvalen

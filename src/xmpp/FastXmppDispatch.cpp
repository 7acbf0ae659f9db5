// How FastXmpp hands received stanzas on.

#include "xmpp/FastXmpp.h"

namespace quorvalen {

void FastXmpp::dispatch(XmlElement stanza) {
    if (stanza.name() != String("iq")) {
        return;
    }
    String type = stanza.attribute("type");
    if (stanza.child("query").attribute("xmlns") == String("jabber:iq:roster") &&
        (type == String("result") || type == String("set"))) {
        // Roster results and pushes come from the account itself (or the server on its behalf, without a
        // from); anyone else could rewrite the contact list.
        String from = stanza.attribute("from");
        if (!from.isEmpty() && bareJid(from) != getBareJid()) {
            return;
        }
        notify([&](FastXmppListener& l) { l.onXmppRoster(stanza); });
    }
}

}  // namespace quorvalen

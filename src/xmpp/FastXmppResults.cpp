// The parsers of FastXmpp for service-discovery results and the Google shared status.

#include "xmpp/FastXmpp.h"
#include "xmpp/PresenceText.h"

namespace quorvalen {

namespace {

bool isNamed(XmlElement element, const char* name) {
    return element.name() == String(name);
}

// Must equal the constant that sendPresence and setSharedStatus test, since the value is stored in
// show_ and read back there.
const int kInvisible = 6;

}  // namespace

// Items without a jid are skipped because they could not be addressed. The listener is called even
// when the list ends up empty, so a request with no items still gets its event.
void FastXmpp::onDiscoItemsResult(const String& from, XmlElement query) {
    Vector<DiscoItem> items;
    XmlElement child;
    while (query.nextChild(child)) {
        if (isNamed(child, "item")) {
            String jid = child.attribute("jid");
            if (!jid.isEmpty()) {
                items.push_back(DiscoItem(jid, child.attribute("name"), child.attribute("node")));
            }
        }
    }
    notify([&](FastXmppListener& l) { l.onXmppDiscoItems(from, items); });
}

// A feature counts only if its "var" is not empty, while an identity is kept even when its
// attributes are empty.
void FastXmpp::onDiscoInfoResult(const String& from, XmlElement query) {
    Vector<DiscoIdentity> identities;
    Vector<String> features;
    XmlElement child;
    while (query.nextChild(child)) {
        if (isNamed(child, "identity")) {
            identities.push_back(
                DiscoIdentity(child.attribute("category"), child.attribute("type"), child.attribute("name")));
        } else if (isNamed(child, "feature")) {
            String feature = child.attribute("var");
            if (!feature.isEmpty()) {
                features.push_back(feature);
            }
        }
    }
    notify([&](FastXmppListener& l) { l.onXmppDiscoInfo(from, identities, features); });
}

// Everything is parsed into locals first and stored under one lock, so other threads see either
// the old state or the new one.
void FastXmpp::onSharedStatus(XmlElement iq) {
    XmlElement query = iq.child("query");
    Vector<String> defaults;
    Vector<String> dnd;
    // Tells an empty status element, which clears the stored text, from a missing one, which
    // leaves it alone.
    bool statusSeen = false;
    String status;
    int show = 0;
    XmlElement child;
    while (query.nextChild(child)) {
        if (isNamed(child, "status-list")) {
            String which = child.attribute("show");
            Vector<String>* list = which == String("default") ? &defaults
                                   : which == String("dnd")   ? &dnd
                                                              : nullptr;
            XmlElement entry;
            // For a list whose show is neither "default" nor "dnd" the pointer is null and its
            // entries are passed over.
            while (list != nullptr && child.nextChild(entry)) {
                String text = entry.text();
                if (!text.isEmpty()) {
                    list->push_back(text);
                }
            }
        } else if (isNamed(child, "status")) {
            status = child.text();
            statusSeen = true;
        } else if (isNamed(child, "show")) {
            show = showFromString(child.text());
        }
    }
    // Comes after the loop so that invisibility wins wherever the show element stood: "default"
    // with invisible "true" ends as 6.
    if (query.child("invisible").attribute("value") == String("true")) {
        show = kInvisible;
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Both lists are replaced each time, so a list absent from the stanza becomes empty.
        defaultStatusList_ = std::move(defaults);
        dndStatusList_ = std::move(dnd);
        if (statusSeen) {
            statusText_ = status;
        }
        // 0 means no show value was obtained, and the previous one stays.
        if (show != 0) {
            show_ = show;
        }
    }
    // Raised after the lock is released, so a listener may call setPresence, which takes the same
    // mutex.
    notify([](FastXmppListener& l) { l.onXmppSharedStatus(); });
}

}  // namespace quorvalen

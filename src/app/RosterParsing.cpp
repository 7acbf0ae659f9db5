/*
 * Reads roster and presence stanzas into fresh values, so the connection's thread can parse while
 * the UI thread alone merges the results into the contacts. Missing children and attributes lead
 * to defaults rather than errors, and the JID helpers classify and name each contact from the
 * names passed in.
 */
#include "app/RosterParsing.h"

#include "base/DecimalText.h"
#include "base/XmlElement.h"
#include "data/AvatarFiles.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/JidClassification.h"
#include "xmpp/PresenceText.h"
#include "xmpp/XmppCodes.h"

namespace quorvalen {

namespace {

bool contains(const String& text, const char* word) { return text.indexOf(String(word)) >= 0; }

/// The attribute's number, or 0 when the attribute is absent.
int numberAttribute(const XmlElement& element, const char* name) {
    const String value = element.attribute(name);
    return value.isEmpty() ? 0 : leadingInt(value);
}

}  // namespace

ParsedRoster parseRosterIq(const XmlElement& iq, const XmppConnectionSettings& names, bool googleTalkAccount) {
    ParsedRoster out;
    out.from = bareJid(iq.attribute("from"));
    const String type = iq.attribute("type");
    out.isPush = type == String(u"set");
    out.isResult = type == String(u"result");
    XmlElement query = iq.child("query");
    XmlElement item;
    while (query.nextChild(item)) {
        if (item.attribute("t") == String(u"H")) {
            continue;  // hidden by the user in another client
        }
        const int messageCount = numberAttribute(item, "mc");
        const int emailCount = numberAttribute(item, "emc");
        RosterElementContainer element(new RosterElement());
        element->jid = bareJid(item.attribute("jid"));
        element->fullJid = element->jid;
        element->network = jidNetwork(element->jid, names);
        element->subscription = subscriptionFromString(item.attribute("subscription"));
        element->name = item.attribute("name");
        if (element->name.isEmpty()) {
            // Runs after the JID is set, because the fallback name is derived from it.
            element->name = jidDisplayName(element->jid, googleTalkAccount, names);
        }
        element->group = item.child("group").text();
        // The halving is integer division: emc=5 and mc=3 give 5 / 2 + 3 = 5, and a single mail
        // alone gives 0.
        element->activity = emailCount / 2 + messageCount;
        out.items.push_back(std::move(element));
    }
    return out;
}

PresenceInfo parsePresence(const XmlElement& presence) {
    PresenceInfo out;
    out.from = presence.attribute("from");
    out.bare = bareJid(out.from);
    // The type wins over the show word: an unavailable presence that still carries a show child
    // gives 0.
    out.show = presence.attribute("type") == String(u"unavailable") ? 0 : showFromString(presence.child("show").text());
    out.status = presence.child("status").text();
    out.priority = leadingInt(presence.child("priority").text());

    String ext = presence.child("c").attribute("ext");
    // The prefixed element name is tried when the plain one is absent or has no ext.
    if (ext.isEmpty()) {
        ext = presence.child("caps:c").attribute("ext");
    }
    out.voice = contains(ext, "voice-v1");
    out.video = contains(ext, "video-v1");
    const String ext2 = presence.child("c").attribute("ext2");
    out.cif = contains(ext2, "cifSupport");
    out.aes = contains(ext2, "aesSupport");

    // The walk advances the element it is called on, so a copy is used and the const stanza stays
    // as it is.
    XmlElement scan = presence;
    XmlElement child;
    while (scan.nextChild(child)) {
        if (child.name() == String(u"x") && child.attribute("xmlns") == String(u"vcard-temp:x:update")) {
            out.hasAvatarUpdate = true;
            const XmlElement photo = child.child("photo");
            const String hash = photo.text().toLowerCase();
            // Three cases stay distinct: no photo child leaves the flag false and the hash empty,
            // an empty photo sets the flag, and text that is no valid hash does neither.
            out.photoCleared = !photo.isNull() && hash.isEmpty();
            out.photoHash = isPhotoHash(hash) ? hash : String();
            // The first matching update child decides; later ones are not read.
            break;
        }
    }
    return out;
}

}  // namespace quorvalen

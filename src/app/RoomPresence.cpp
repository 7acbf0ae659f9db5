/*
 * Reads a room occupant's presence into a plain record, then reduces that record to one event with
 * its text, so roomEventOf works only on what parseRoomPresence collected, the status codes above
 * all.
 */
#include "app/RoomPresence.h"

#include "app/ChatLines.h"
#include "base/XmlElement.h"
#include "xmpp/XmppCodes.h"
#include "xmpp/XmppNamespaces.h"

namespace quorvalen {

bool RoomPresence::hasCode(const char* code) const {
    const String wanted(code);
    for (const String& c : codes) {
        if (c == wanted) {
            return true;
        }
    }
    return false;
}

RoomPresence parseRoomPresence(const XmlElement& presence) {
    RoomPresence out;
    out.presence = parsePresence(presence);
    // The room's own child, wherever it stands: a presence often carries the avatar-update "x" first.
    const String userSpace = String(ns::kMuc) + "#user";
    XmlElement scan = presence;
    XmlElement child;
    while (scan.nextChild(child)) {
        // Both name and namespace must match, since other extensions also use an "x" element;
        // without a match the room's fields keep their defaults.
        if (child.name() != String(u"x") || child.attribute("xmlns") != userSpace) {
            continue;
        }
        const XmlElement item = child.child("item");
        out.affiliation = affiliationFromString(item.attribute("affiliation"));
        out.role = roleFromString(item.attribute("role"));
        out.realJid = item.attribute("jid");
        out.newNick = item.attribute("nick");
        out.reason = item.child("reason").text();
        XmlElement part;
        while (child.nextChild(part)) {
            if (part.name() == String(u"status")) {
                out.codes.push_back(part.attribute("code"));
            }
        }
        // Only the first matching child counts; a later one would overwrite the item's fields and
        // add to the codes.
        break;
    }
    return out;
}

RoomEventText roomEventOf(const RoomPresence& presence) {
    if (presence.presence.show != 0) {
        return {ChatLines::Joined, presence.realJid};
    }
    // The first code tested wins: an unavailable presence with both 301 and 307 reads as a ban,
    // not a kick.
    if (presence.hasCode("301")) {
        return {ChatLines::Banned, presence.reason};
    }
    if (presence.hasCode("303")) {
        return {ChatLines::NickChanged, presence.newNick};
    }
    if (presence.hasCode("307")) {
        return {ChatLines::Kicked, presence.reason};
    }
    return {ChatLines::Left, presence.presence.status};
}

}  // namespace quorvalen

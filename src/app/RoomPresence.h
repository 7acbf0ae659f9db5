#pragma once

#include "app/RosterParsing.h"
#include "base/String.h"
#include "base/Vector.h"

namespace quorvalen {

class XmlElement;

/// What a room occupant's presence says: the presence fields every contact has, and the room's own part
/// (the "http://jabber.org/protocol/muc#user" child: the occupant's item, its reason and every status code).
/// Absent parts read as empty, 0 or false.
struct RoomPresence {
    /// From, show (0 for "unavailable"), status, priority, voice, and the avatar-update child. The occupant's
    /// full room JID is `presence.from`.
    PresenceInfo presence;
    int affiliation = 0;  ///< 4 owner, 3 admin, 2 member, 1 outcast, 0 none
    int role = 0;         ///< 3 moderator, 2 participant, 1 visitor, 0 none
    String realJid;       ///< the item's "jid"; empty when the room hides it
    String newNick;       ///< the item's "nick" (the new nickname of a 303)
    String reason;        ///< the item's reason (of a kick or a ban)
    /// Every status code, in document order.
    Vector<String> codes;

    bool hasCode(const char* code) const;
    /// Status code 110: the presence is the user's own.
    bool isOwn() const { return hasCode("110"); }
};

/// Reads an occupant's presence. Any thread.
RoomPresence parseRoomPresence(const XmlElement& presence);

/// The room event a presence stands for (`ChatLines::RoomEvent`) and the text that goes with it: joined
/// (the real JID) for any presence that is not unavailable; for an unavailable one banned (301, the
/// reason), changed nickname (303, the new nick), kicked (307, the reason), else left (the status text).
struct RoomEventText {
    int kind = 0;
    String text;
};
RoomEventText roomEventOf(const RoomPresence& presence);

}  // namespace quorvalen

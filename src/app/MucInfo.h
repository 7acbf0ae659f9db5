#pragma once

#include "app/RosterElement.h"
#include "app/ShownRoomLines.h"
#include "base/LocalTime.h"
#include "base/String.h"
#include "base/Vector.h"

#include <map>
#include <vector>

namespace quorvalen {

/// One chat room joined since the user logged on: the room's own element, its occupants and the user's
/// standing in it. Kept after the room is left (joinedAt 0) until the user logs off.
///
/// Thread: UI thread. Ownership: the joined-rooms registry owns its records; a record holds one reference
/// to the room element and one to each occupant element.
struct MucInfo {
    /// The room's own element (`network` 1).
    RosterElementContainer room;
    /// Occupant elements (`network` 11) keyed by full room JID (room JID, "/", nick), exact text.
    std::map<String, RosterElementContainer> occupants;
    /// Nickname colours handed out in turn, 0xRRGGBB.
    Vector<int> nickColors = std::vector<int>{0x0000FF, 0x008000, 0xFFA500, 0x800080};
    /// When the join presence was last sent; 0 after the room was left.
    LocalTime joinedAt = 0;
    String topic;
    /// The user's own nickname in the room.
    String nick;
    int affiliation = 0;  ///< 4 owner, 3 admin, 2 member, 1 outcast, 0 none
    int role = 0;         ///< 3 moderator, 2 participant, 1 visitor, 0 none
    /// The room has sent the user's own presence since the join presence was last sent: until then an error
    /// from the room means the join was refused.
    bool ownPresenceSeen = false;
    /// The lines the user sent to the room that the room has not echoed yet, oldest first. A room shows
    /// the user's lines only when it echoes them: these are the ones a lost connection would take away
    /// unseen.
    Vector<String> unechoedLines;
    /// The messages the room's window shows, which a join again does not show twice.
    ShownRoomLines shownLines;

    /// Whether the user is in the room: joined, and the room has shown the user in it since.
    bool userInRoom() const { return joinedAt > 0 && ownPresenceSeen; }

    /// The palette's first colour, which moves to its end (so blue, green, orange, purple, blue, ...); 0
    /// when the palette is empty.
    int nextNickColor() {
        if (nickColors.empty()) {
            return 0;
        }
        const int color = nickColors.front();
        nickColors.removeAt(0);
        nickColors.push_back(color);
        return color;
    }
};

}  // namespace quorvalen

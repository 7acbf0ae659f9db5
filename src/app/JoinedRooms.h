#pragma once

#include "app/MucInfo.h"
#include "base/String.h"

namespace quorvalen {

/// The chat rooms joined since the user logged on, keyed by the room's bare JID (letter case as it was
/// joined; lookups use the exact text). The rooms concern fills it; chat windows, sending and the message
/// road read it. A room stays known after it is left, with `joinedAt` 0.
///
/// Thread: UI thread only. Ownership: the registry owns its records; a returned pointer is borrowed and
/// valid until the registry is next changed (a join, or the user logging off).
class JoinedRooms {
public:
    virtual ~JoinedRooms() = default;

    /// The room's record, or null when the room was not joined since logon.
    virtual MucInfo* findRoom(const String& roomJid) const = 0;

    /// Whether the user is in the room now: it is known and its `joinedAt` is above 0.
    bool isJoined(const String& roomJid) const {
        const MucInfo* info = findRoom(roomJid);
        return info != nullptr && info->joinedAt > 0;
    }
};

}  // namespace quorvalen

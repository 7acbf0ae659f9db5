#pragma once

#include "base/LocalTime.h"
#include "base/String.h"

namespace quorvalen {

/// One recently visited chat room, as the settings keep it and the join-room dialog lists it. A plain
/// value: copies carry all five fields.
struct RoomInfo {
    String room;
    String host;
    String nick;
    String password;
    /// When the room was last visited, on the local clock; 0 when unknown.
    LocalTime timestamp = 0;

    /// room + "@" + host, the key of the recently visited rooms; empty unless both parts are there.
    String getJid() const { return room.isEmpty() || host.isEmpty() ? String() : room + u"@" + host; }

    friend bool operator==(const RoomInfo&, const RoomInfo&) = default;
};

}  // namespace quorvalen

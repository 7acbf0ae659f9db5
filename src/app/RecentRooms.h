#pragma once

#include "base/LocalTime.h"
#include "base/String.h"
#include "base/Vector.h"
#include "data/RoomInfo.h"

#include <map>

namespace quorvalen {

/// The most recently visited rooms kept: storing a new room drops the oldest beyond this.
constexpr int kMaxRecentRooms = 20;

/// The rooms newest first: larger timestamp first, equal timestamps by room, then by host (`String` order).
Vector<RoomInfo> sortedNewestFirst(Vector<RoomInfo> rooms);

/// Records a visit of the room in the map of recently visited rooms (keyed by `RoomInfo::getJid`): a room not
/// there yet first makes room by dropping the oldest entries so that at most `kMaxRecentRooms` remain with
/// it; an existing entry is replaced (nick and password included) and drops nothing. The record's timestamp
/// becomes now, in info and in the map. A record without room or host is stored under the empty key, as its
/// `getJid` says; callers keep such records out.
void recordRecentRoom(std::map<String, RoomInfo>& rooms, RoomInfo& info, LocalTime now);

}  // namespace quorvalen

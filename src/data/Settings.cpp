/*
 * Holds the one settings set in a function-local static, built with its defaults at the first call
 * of `settings()`.
 */
#include "Settings.h"

#include "base/ProgramInfo.h"

namespace quorvalen {

Settings::Settings() : version(programVersion()) {}

Settings& settings() {
    static Settings values;
    return values;
}

void putRecentRoom(const String& key, const RoomInfo& room) {
    settings().rooms.insert_or_assign(key, room);
}

Vector<RoomInfo> recentRooms() {
    return mapValues(settings().rooms);
}

}  // namespace quorvalen

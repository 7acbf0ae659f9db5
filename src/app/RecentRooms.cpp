#include "app/RecentRooms.h"

#include <algorithm>

namespace quorvalen {

namespace {

bool newer(const RoomInfo& a, const RoomInfo& b) {
    if (a.timestamp != b.timestamp) {
        return a.timestamp > b.timestamp;
    }
    if (a.room != b.room) {
        return a.room < b.room;
    }
    return a.host < b.host;
}

}  // namespace

Vector<RoomInfo> sortedNewestFirst(Vector<RoomInfo> rooms) {
    std::stable_sort(rooms.begin(), rooms.end(), newer);
    return rooms;
}

void recordRecentRoom(std::map<String, RoomInfo>& rooms, RoomInfo& info, LocalTime now) {
    const String key = info.getJid();
    if (rooms.find(key) == rooms.end()) {
        // By the map's own keys: a record read from the settings file may sit under a key of another spelling.
        Vector<String> newest = mapKeys(rooms);
        std::stable_sort(newest.begin(), newest.end(),
                         [&rooms](const String& a, const String& b) { return newer(rooms.at(a), rooms.at(b)); });
        for (int i = kMaxRecentRooms - 1; i < newest.count(); ++i) {
            rooms.erase(newest[static_cast<std::size_t>(i)]);
        }
    }
    info.timestamp = now;
    rooms.insert_or_assign(key, info);
}

}  // namespace quorvalen

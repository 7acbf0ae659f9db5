/*
 * Gives googletest a readable text for each record type when an assertion fails. The overloads
 * live in the records' own namespace because googletest finds them by argument-dependent lookup.
 */
#pragma once

#include "support/StringPrinter.h"

#include "data/RelayLists.h"
#include "data/RoomInfo.h"
#include "data/ServerAddressList.h"
#include "data/Settings.h"

#include <ostream>

// Readable failure messages for the stored records.
namespace quorvalen {

inline void PrintTo(const QuorvalenIp& entry, std::ostream* out) {
    PrintTo(entry.address + ":" + entry.port, out);
}

// Host and port are joined by a semicolon, so a relay reads like "host;3478 probed 5 level 2
// latency 30".
inline void PrintTo(const QuorvalenStunIp& relay, std::ostream* out) {
    PrintTo(relay.host + ";" + relay.port, out);
    *out << " probed " << relay.probeTime << " level " << relay.level << " latency " << relay.latency;
}

inline void PrintTo(const RoomInfo& room, std::ostream* out) {
    PrintTo(room.room + "@" + room.host + " nick " + room.nick + " password " + room.password, out);
    *out << " at " << room.timestamp;
}

inline void PrintTo(const WindowRect& rect, std::ostream* out) {
    *out << "(" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << ")";
}

}  // namespace quorvalen

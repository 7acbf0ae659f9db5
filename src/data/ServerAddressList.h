#pragma once

#include "base/LocalTime.h"
#include "base/String.h"
#include "base/Vector.h"

namespace quorvalen {

/// One address of the own service's XMPP servers.
struct QuorvalenIp {
    String address;  ///< host name or dotted quad
    String port;     ///< decimal text

    QuorvalenIp() = default;
    QuorvalenIp(String address, String port) : address(std::move(address)), port(std::move(port)) {}
    friend bool operator==(const QuorvalenIp&, const QuorvalenIp&) = default;
};

// The process's list of server addresses and its date, kept in "ip.txt" in the config folder: a line
// "#date=" + date, then one line address + ":" + port per entry, CR LF after each. The list guards itself,
// so the UI thread and the address-list worker may call these at the same time; each call sees and leaves
// a whole list.

/// Sets the date to 0, then appends the entries of "ip.txt" (the last "#date=" line gives the date; lines
/// without an address or a port before and after their first ":" are skipped). A missing file adds none.
void loadIpList();

/// Stores a list with its date (the caller's local time) and rewrites "ip.txt". Replace: the list becomes
/// a copy of the given one. Merge: the given entries, then each stored entry whose address the given list
/// does not hold (entries match by address alone). The list in memory changes also when the file cannot be
/// written; 0, or minus the system error of the write.
int saveIpList(const Vector<QuorvalenIp>& list, LocalTime date, bool replace);

/// A copy of the entry at the index; an entry of two empty texts when the index is outside the list.
QuorvalenIp getIpAt(int index);

/// Removes the last entry whose address equals the text exactly; only in memory, the file keeps it until
/// the next store.
void removeIp(const String& address);

/// True when every entry of the list (address and port) is stored; true for an empty list.
bool ipListContainsAll(const Vector<QuorvalenIp>& list);

/// A copy of the list.
Vector<QuorvalenIp> getIpList();

/// The date stored with the list: the local time its caller passed, 0 when none was loaded or stored.
LocalTime getIpListDate();

}  // namespace quorvalen

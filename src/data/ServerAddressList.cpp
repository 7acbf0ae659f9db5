/*
 * Holds one list of server addresses and its date in memory, and stores them as a "#date=" line
 * followed by one address:port line per entry. Loading fills this state from the file, and
 * saveIpList changes it and writes it back. The other functions touch memory only, so a removal
 * reaches the file when the list is next saved. All of them share one mutex and hand out copies,
 * so no reference into the list outlives the lock.
 */
#include "ServerAddressList.h"

#include "base/DecimalText.h"
#include "base/TextUtils.h"
#include "data/ConfigFile.h"

#include <climits>
#include <mutex>
#include <unordered_set>

namespace quorvalen {

namespace {

constexpr const char* kFileName = "ip.txt";

// The mutex guards the list and the date together, so a save changes both as one step.
struct ServerAddresses {
    std::mutex mutex;
    Vector<QuorvalenIp> list;
    LocalTime date = 0;
};

ServerAddresses& addresses() {
    static ServerAddresses state;
    return state;
}

// Serves as the line format of the file and as the comparison key in ipListContainsAll, so a
// change here affects both.
String entryText(const QuorvalenIp& entry) {
    return entry.address + ":" + entry.port;
}

}  // namespace

void loadIpList() {
    const Vector<String> lines = readConfigLines(kFileName);
    ServerAddresses& state = addresses();
    std::lock_guard lock(state.mutex);
    // A file without a date line, or a missing file, therefore leaves the date at 0.
    state.date = 0;
    const String datePrefix("#date=");
    for (const String& untrimmed : lines) {
        const String line = untrimmed.trim();
        if (line.startsWith(datePrefix)) {
            state.date = leadingInteger(line.substring(datePrefix.length()), INT64_MIN, INT64_MAX);
            continue;
        }
        QuorvalenIp entry(textBeforeColon(line), textAfterColon(line));
        if (!entry.address.isEmpty() && !entry.port.isEmpty()) {
            state.list.push_back(std::move(entry));
        }
    }
}

int saveIpList(const Vector<QuorvalenIp>& list, LocalTime date, bool replace) {
    ServerAddresses& state = addresses();
    std::lock_guard lock(state.mutex);
    // The given entries come first; without replace, stored entries follow unless their address
    // was given. Only the address is compared: stored a:1, b:2 and given a:5 become a:5, b:2.
    Vector<QuorvalenIp> stored = list;
    if (!replace) {
        std::unordered_set<String> given;
        for (const QuorvalenIp& entry : list) {
            given.insert(entry.address);
        }
        for (const QuorvalenIp& entry : state.list) {
            if (!given.contains(entry.address)) {
                stored.push_back(entry);
            }
        }
    }
    state.list = std::move(stored);
    state.date = date;
    // Written under the lock, so the file always ends as the last stored list.
    String text = String("#date=") + String::number(date) + "\r\n";
    for (const QuorvalenIp& entry : state.list) {
        text += entryText(entry) + "\r\n";
    }
    // A failed write is only reported: the new list and date stay in memory.
    return writeConfigFile(kFileName, text);
}

QuorvalenIp getIpAt(int index) {
    ServerAddresses& state = addresses();
    std::lock_guard lock(state.mutex);
    // An index outside the list gives a default entry, so callers can pass any number.
    if (index < 0 || index >= state.list.count()) {
        return QuorvalenIp();
    }
    return state.list[static_cast<std::size_t>(index)];
}

void removeIp(const String& address) {
    ServerAddresses& state = addresses();
    std::lock_guard lock(state.mutex);
    // Searches from the end and stops after one removal, so earlier entries with the same address
    // stay.
    for (int i = state.list.count() - 1; i >= 0; --i) {
        if (state.list[static_cast<std::size_t>(i)].address == address) {
            state.list.removeAt(i);
            return;
        }
    }
}

// Compares address and port together and ignores order and additional stored entries; an empty
// argument gives true.
bool ipListContainsAll(const Vector<QuorvalenIp>& list) {
    ServerAddresses& state = addresses();
    std::lock_guard lock(state.mutex);
    std::unordered_set<String> stored;
    for (const QuorvalenIp& entry : state.list) {
        stored.insert(entryText(entry));
    }
    for (const QuorvalenIp& entry : list) {
        if (!stored.contains(entryText(entry))) {
            return false;
        }
    }
    return true;
}

Vector<QuorvalenIp> getIpList() {
    ServerAddresses& state = addresses();
    std::lock_guard lock(state.mutex);
    return state.list;
}

LocalTime getIpListDate() {
    ServerAddresses& state = addresses();
    std::lock_guard lock(state.mutex);
    return state.date;
}

}  // namespace quorvalen

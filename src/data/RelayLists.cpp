/*
 * Keeps two independent relay lists, each an object of one class with its own file name, mutex and
 * vector; the free functions at the end only choose the object. Loading parses the file into the
 * vector. Every later change builds a complete new list under the lock and hands it to replace(),
 * which stores it and rewrites the file. An announcement decides which relays are in the list,
 * while a probe pass only updates and reorders those already there.
 */
#include "RelayLists.h"

#include "base/DecimalText.h"
#include "base/TextUtils.h"
#include "data/ConfigFile.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <unordered_map>

namespace quorvalen {

namespace {

// Both merging and storing probe results look relays up by this text, so they agree on what counts
// as the same relay: equal host and equal port.
String relayKey(const String& host, const String& port) {
    return host + ":" + port;
}

/// One relay list and its file.
class RelayList {
public:
    explicit RelayList(const char* fileName) : fileName_(fileName) {}

    void load() {
        const Vector<String> lines = readConfigLines(fileName_);
        std::lock_guard lock(mutex_);
        for (const String& line : lines) {
            const Vector<String> fields = splitString(line.trim(), String(";"));
            // The count is tested first because fields 0 to 4 are indexed afterwards; "h;1;0" has
            // three fields and is skipped.
            if (fields.count() < 5 || fields[0].isEmpty() || fields[1].isEmpty()) {
                continue;
            }
            QuorvalenStunIp relay(fields[0], fields[1]);
            relay.probeTime = leadingInteger(fields[2], INT64_MIN, INT64_MAX);
            relay.level = leadingInt(fields[3]);
            relay.latency = leadingInt(fields[4]);
            list_.push_back(std::move(relay));
        }
    }

    int merge(const Vector<QuorvalenIp>& announced) {
        std::lock_guard lock(mutex_);
        // The pointers lead into list_ and hold only until replace() overwrites it, so the loop
        // below copies each known relay into the new list before that. If a relay is stored twice,
        // the later entry supplies the probe results.
        std::unordered_map<String, const QuorvalenStunIp*> known;
        for (const QuorvalenStunIp& relay : list_) {
            known[relayKey(relay.host, relay.port)] = &relay;
        }
        Vector<QuorvalenStunIp> merged;
        merged.reserve(announced.size());
        for (const QuorvalenIp& entry : announced) {
            const auto found = known.find(relayKey(entry.address, entry.port));
            merged.push_back(found != known.end() ? *found->second
                                                  : QuorvalenStunIp(entry.address, entry.port));
        }
        return replace(std::move(merged));
    }

    int set(const Vector<QuorvalenStunIp>& list) {
        std::lock_guard lock(mutex_);
        return replace(list);
    }

    int storeProbeResults(const Vector<QuorvalenStunIp>& probed) {
        std::lock_guard lock(mutex_);
        // By host and port: the relay's place in the prober's order (its first) and its result (its last).
        std::unordered_map<String, std::pair<int, const QuorvalenStunIp*>> results;
        for (int i = 0; i < probed.count(); ++i) {
            const QuorvalenStunIp& relay = probed[static_cast<std::size_t>(i)];
            // try_emplace keeps the position of the first occurrence, and the assignment after it
            // moves the pointer to the latest one. For probed relays A, B, A, relay A gets
            // position 0 and the results of the third entry.
            results.try_emplace(relayKey(relay.host, relay.port), i, &relay).first->second.second = &relay;
        }
        std::vector<std::pair<int, QuorvalenStunIp>> ranked;
        ranked.reserve(list_.size());
        for (const QuorvalenStunIp& relay : list_) {
            const auto found = results.find(relayKey(relay.host, relay.port));
            if (found == results.end()) {
                // No position in the probed list can be larger, so unprobed relays sort behind the
                // probed ones and keep their old results.
                ranked.emplace_back(INT_MAX, relay);
                continue;
            }
            QuorvalenStunIp updated = relay;
            updated.probeTime = found->second.second->probeTime;
            updated.level = found->second.second->level;
            updated.latency = found->second.second->latency;
            ranked.emplace_back(found->second.first, std::move(updated));
        }
        // The sort must be stable: all unprobed relays share one rank, as do repeats of the same
        // relay, and their stored order has to survive. Stored X, A, B with B, A probed gives B,
        // A, X.
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        Vector<QuorvalenStunIp> sorted;
        sorted.reserve(ranked.size());
        for (auto& entry : ranked) {
            sorted.push_back(std::move(entry.second));
        }
        return replace(std::move(sorted));
    }

    // The returned copy is made before the guard releases the lock, so the caller can go through
    // it while another thread replaces the list.
    Vector<QuorvalenStunIp> get() const {
        std::lock_guard lock(mutex_);
        return list_;
    }

private:
    // With the lock held.
    int replace(Vector<QuorvalenStunIp> list) {
        // The list changes before the write is tried, and the text is built from the stored list,
        // so memory and file are given the same content.
        list_ = std::move(list);
        String text;
        for (const QuorvalenStunIp& relay : list_) {
            // The field order must match the indexes used in load(). A relay "h" with port "1"
            // that was never probed is written as "h;1;0;0;9999".
            text += relay.host + ";" + relay.port + ";" + String::number(relay.probeTime) + ";" +
                    String::number(relay.level) + ";" + String::number(relay.latency) + "\r\n";
        }
        return writeConfigFile(fileName_, text);
    }

    const String fileName_;
    // Guards list_; mutable so that the const get() can lock it. The file name is const and needs
    // no lock.
    mutable std::mutex mutex_;
    Vector<QuorvalenStunIp> list_;
};

// The local static is built on the first call, which the language makes thread-safe, and both list
// functions rely on that.
RelayList& stunList() {
    static RelayList list("stun.txt");
    return list;
}

RelayList& turnList() {
    static RelayList list("turn.txt");
    return list;
}

}  // namespace

void loadStunList() {
    stunList().load();
}

void loadTurnList() {
    turnList().load();
}

int mergeStunList(const Vector<QuorvalenIp>& announced) {
    return stunList().merge(announced);
}

int mergeTurnList(const Vector<QuorvalenIp>& announced) {
    return turnList().merge(announced);
}

int setStunList(const Vector<QuorvalenStunIp>& list) {
    return stunList().set(list);
}

int setTurnList(const Vector<QuorvalenStunIp>& list) {
    return turnList().set(list);
}

int storeStunProbeResults(const Vector<QuorvalenStunIp>& probed) {
    return stunList().storeProbeResults(probed);
}

int storeTurnProbeResults(const Vector<QuorvalenStunIp>& probed) {
    return turnList().storeProbeResults(probed);
}

Vector<QuorvalenStunIp> getStunList() {
    return stunList().get();
}

Vector<QuorvalenStunIp> getTurnList() {
    return turnList().get();
}

}  // namespace quorvalen

#pragma once

#include "base/LocalTime.h"
#include "base/String.h"
#include "base/Vector.h"
#include "data/ServerAddressList.h"

namespace quorvalen {

/// One STUN or TURN relay with what its last probe measured.
struct QuorvalenStunIp {
    /// The latency of a relay never probed, or one that did not answer.
    static constexpr int kUnknownLatency = 9999;

    String host;  ///< host name or dotted quad
    String port;  ///< decimal text
    /// Local time of the last probe; 0 = never probed.
    LocalTime probeTime = 0;
    /// Percent of probe requests answered, 0 to 100.
    int level = 0;
    /// Mean round trip in milliseconds; `kUnknownLatency` when unknown or unreachable.
    int latency = kUnknownLatency;

    QuorvalenStunIp() = default;
    QuorvalenStunIp(String host, String port) : host(std::move(host)), port(std::move(port)) {}
    friend bool operator==(const QuorvalenStunIp&, const QuorvalenStunIp&) = default;
};

// The process's two relay lists, STUN relays in "stun.txt" and TURN relays in "turn.txt" (config folder),
// one relay per line: host;port;probe time;level;latency, CR LF after each. The two lists are twins; each
// guards itself, so the UI thread (merging announcements) and the probing thread may call these at the
// same time, and each call sees and leaves a whole list. Writes of the file happen under the list's lock,
// so the file always ends as the last list stored. A list changes in memory also when its file cannot be
// written; the write's result is 0 or minus the system error.

/// Appends the relays of the file (lines with at least five ";"-separated fields and a host and a port;
/// further fields ignored). A missing file adds none.
void loadStunList();
void loadTurnList();

/// Replaces the list with the announced relays, in their order (repeats kept): a relay that was already
/// known (same host and port) keeps its probe results, a new one starts unprobed; relays not announced
/// are dropped. Rewrites the file.
int mergeStunList(const Vector<QuorvalenIp>& announced);
int mergeTurnList(const Vector<QuorvalenIp>& announced);

/// Replaces the list with a copy of the given one and rewrites the file.
int setStunList(const Vector<QuorvalenStunIp>& list);
int setTurnList(const Vector<QuorvalenStunIp>& list);

/// Writes the results of a probe pass back into the current list: each stored relay takes the probe time,
/// level and latency of the probed relay with its host and port, and the list is put into the order of the
/// probed relays (best first, as the prober sorted them), relays that were not probed after them in their
/// own order. Relays that left the list while the probe ran stay out, and relays announced meanwhile stay
/// in, so a probe pass never undoes a newer announcement. Rewrites the file.
int storeStunProbeResults(const Vector<QuorvalenStunIp>& probed);
int storeTurnProbeResults(const Vector<QuorvalenStunIp>& probed);

/// A copy of the list.
Vector<QuorvalenStunIp> getStunList();
Vector<QuorvalenStunIp> getTurnList();

}  // namespace quorvalen

#pragma once

#include "base/LocalTime.h"
#include "base/String.h"
#include "base/Vector.h"
#include "data/RelayLists.h"

namespace quorvalen {

// How the relays of the STUN and TURN lists are ranked after a probe pass, which of them counts as good, and
// the report of the TURN figures the service's bot receives. Pure; any thread.

/// The order of a ranked list (a strict weak ordering): a relay with a higher level comes first; at equal
/// levels, the lower latency.
bool relayBefore(const QuorvalenStunIp& a, const QuorvalenStunIp& b);

/// Sorts the list best first (unstable: equal relays may end in any order).
void rankRelays(Vector<QuorvalenStunIp>& relays);

/// The relay with what one probe of it measured, taken at `now`: level 0 and an unknown latency when the probe
/// could not run (`probeResult` -1), else its level clamped to 0..100 and its latency, with one below 0 or of
/// 10000 and more taken as unknown.
QuorvalenStunIp probedRelay(const QuorvalenStunIp& relay, int probeResult, int level, int latency, LocalTime now);

/// True when the best relay of a ranked TURN list answers at least 60 % of the requests within less than a
/// second on average; an empty list is poor.
bool isGoodTurnList(const Vector<QuorvalenStunIp>& rankedTurnRelays);

/// The report of a ranked TURN list to the service's bot: "stat_voice_relays " and the base64 of
/// host:port;level;latency| for each relay in order (base64 of nothing for an empty list).
String relayReport(const Vector<QuorvalenStunIp>& rankedTurnRelays);

}  // namespace quorvalen

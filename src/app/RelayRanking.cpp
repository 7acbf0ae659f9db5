/*
 * Turns raw probe figures into relay records with probedRelay, sorts them best first with
 * rankRelays, and leaves isGoodTurnList and relayReport to rely on that order, the former reading
 * only the front entry.
 */
#include "app/RelayRanking.h"

#include "base/Base64.h"

#include <algorithm>

namespace quorvalen {

namespace {

constexpr int kGoodLevel = 60;
constexpr int kGoodLatency = 1000;
constexpr int kLatencyLimit = 10000;

}  // namespace

bool relayBefore(const QuorvalenStunIp& a, const QuorvalenStunIp& b) {
    if (a.level != b.level) {
        return a.level > b.level;
    }
    return a.latency < b.latency;
}

void rankRelays(Vector<QuorvalenStunIp>& relays) { std::sort(relays.begin(), relays.end(), relayBefore); }

QuorvalenStunIp probedRelay(const QuorvalenStunIp& relay, int probeResult, int level, int latency, LocalTime now) {
    // Built from host and port alone, so figures of an earlier probe do not survive, even when
    // this one could not run.
    QuorvalenStunIp probed(relay.host, relay.port);
    probed.probeTime = now;
    if (probeResult == -1) {
        return probed;
    }
    probed.level = std::clamp(level, 0, 100);
    probed.latency = latency < 0 || latency >= kLatencyLimit ? QuorvalenStunIp::kUnknownLatency : latency;
    return probed;
}

bool isGoodTurnList(const Vector<QuorvalenStunIp>& rankedTurnRelays) {
    if (rankedTurnRelays.empty()) {
        return false;
    }
    const QuorvalenStunIp& best = rankedTurnRelays.front();
    // Both bounds must hold: level 60 with latency 999 is good, 60 with 1000 or 59 with 10 is
    // poor.
    return best.level >= kGoodLevel && best.latency < kGoodLatency;
}

String relayReport(const Vector<QuorvalenStunIp>& rankedTurnRelays) {
    std::string figures;
    for (const QuorvalenStunIp& relay : rankedTurnRelays) {
        figures += relay.host.toUtf8() + ":" + relay.port.toUtf8() + ";" + std::to_string(relay.level) + ";" +
                   std::to_string(relay.latency) + "|";
    }
    return String(u"stat_voice_relays ") + base64EncodeString(String::fromBytes(figures));
}

}  // namespace quorvalen

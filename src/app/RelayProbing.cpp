#include "app/RelayProbing.h"

#include "app/CallQueue.h"
#include "app/LoginRules.h"
#include "app/RelayRanking.h"
#include "app/WorkerList.h"
#include "app/XmppConnectionPort.h"
#include "base/LocalTime.h"
#include "data/Settings.h"
#include "net/ZConnection.h"

#include <utility>

namespace quorvalen {

namespace {

int probeWithNetwork(ZConnection& network, const std::string& host, const std::string& port, int* level,
                     int* latency) {
    ZString probeHost(host.c_str());
    ZString probePort(port.c_str());
    return network.ProbeSTUN(&probeHost, &probePort, level, latency);
}

/// Every relay of the list measured, then the list ranked best first. Probe worker.
void probeAndRank(Vector<QuorvalenStunIp>& relays, ZConnection& network, const RelayProbe& probe,
                  const std::function<std::int64_t()>& localTime) {
    for (QuorvalenStunIp& relay : relays) {
        int level = 0;
        int latency = 0;
        const int result = probe(network, relay.host.toUtf8(), relay.port.toUtf8(), &level, &latency);
        relay = probedRelay(relay, result, level, latency, localTime ? localTime() : currentLocalTime());
    }
    rankRelays(relays);
}

/// The first two relays of a ranked list that answered, as the network object's first and second relay.
/// A list whose best relay never answered leaves the network object as it is.
void useBestRelays(const Vector<QuorvalenStunIp>& ranked,
                   void (ZConnection::*setFirst)(const ZString&, const ZString&),
                   void (ZConnection::*setSecond)(const ZString&, const ZString&), ZConnection& network) {
    if (ranked.empty() || ranked[0].level <= 0) {
        return;
    }
    (network.*setFirst)(ranked[0].host.toUtf8().c_str(), ranked[0].port.toUtf8().c_str());
    if (ranked.size() > 1 && ranked[1].level > 0) {
        (network.*setSecond)(ranked[1].host.toUtf8().c_str(), ranked[1].port.toUtf8().c_str());
    }
}

}  // namespace

RelayProbing::RelayProbing(const RelayProbingServices& services, RelayProbingHost& host)
    : services_(services), host_(host) {
    if (!services_.probe) {
        services_.probe = probeWithNetwork;
    }
}

bool RelayProbing::isOwnServiceAccount() const {
    return services_.settings != nullptr && quorvalen::isOwnServiceAccount(services_.settings->account);
}

void RelayProbing::startPass() {
    if (running_) {
        passWaiting_ = true;
        return;
    }
    ZConnection* network = host_.relayNetwork();
    if (network == nullptr || services_.workers == nullptr || services_.queue == nullptr) {
        return;
    }
    running_ = true;
    // Each relay may keep the worker for seconds. The worker measures copies and hands them back; the lists,
    // the network object's relays and the report are the UI thread's.
    services_.workers->startWorker([network, probe = services_.probe, localTime = services_.localTime,
                                    queue = services_.queue, token = owner_.token(), this] {
        Vector<QuorvalenStunIp> stun = getStunList();
        Vector<QuorvalenStunIp> turn = getTurnList();
        probeAndRank(stun, *network, probe, localTime);
        probeAndRank(turn, *network, probe, localTime);
        queue->post(token, "RelayProbing::onPassMeasured",
                    [this, stun = std::move(stun), turn = std::move(turn)]() mutable {
                        onPassMeasured(std::move(stun), std::move(turn));
                    });
    });
}

void RelayProbing::onPassMeasured(Vector<QuorvalenStunIp> stun, Vector<QuorvalenStunIp> turn) {
    running_ = false;
    storeStunProbeResults(stun);
    storeTurnProbeResults(turn);
    if (ZConnection* network = host_.relayNetwork()) {
        useBestRelays(stun, &ZConnection::SetSTUNServer, &ZConnection::SetSTUNServer2, *network);
        useBestRelays(turn, &ZConnection::SetTURNServer, &ZConnection::SetTURNServer2, *network);
    }
    const bool good = isGoodTurnList(turn);
    if (good) {
        listRequests_ = 0;
    }
    // The bot and its lists belong to the own service: another account's relays are measured and used, but
    // nothing about them goes out.
    if (isOwnServiceAccount()) {
        if (XmppConnectionPort* connection = host_.relayConnection()) {
            connection->sendServiceCommand(services_.botJid, relayReport(turn));
        }
        if (!good && listRequests_ < kMaxListRequests) {
            ++listRequests_;
            host_.requestRelayLists();
        }
    }
    if (passWaiting_) {
        passWaiting_ = false;
        startPass();
    }
}

}  // namespace quorvalen

#pragma once

#include "app/CallOwner.h"
#include "base/String.h"
#include "base/Vector.h"
#include "data/RelayLists.h"

#include <cstdint>
#include <functional>
#include <string>

class ZConnection;

namespace quorvalen {

class CallQueue;
class WorkerList;
class XmppConnectionPort;
struct Settings;

/// What the relays concern asks of the controller. Thread: UI thread.
class RelayProbingHost {
public:
    virtual ~RelayProbingHost() = default;
    /// The process's shared network object, whose relays the call engine takes; null before the first sign-in.
    virtual ZConnection* relayNetwork() const = 0;
    /// The current connection, or null.
    virtual XmppConnectionPort* relayConnection() const = 0;
    /// Asks the service's bot for new relay lists ("setmobile").
    virtual void requestRelayLists() = 0;
};

/// Measures one relay: as `ZConnection::ProbeSTUN` (1 answered, 0 not, -1 could not probe), with host and
/// port as text. Called on the probe worker.
using RelayProbe = std::function<int(ZConnection& network, const std::string& host, const std::string& port,
                                     int* level, int* latency)>;

/// What the concern is given (borrowed; each must outlive it).
struct RelayProbingServices {
    Settings* settings = nullptr;
    /// The service's bot, which receives the report.
    String botJid;
    /// Where a pass's results are posted to the UI thread.
    CallQueue* queue = nullptr;
    /// Runs the probe passes.
    WorkerList* workers = nullptr;
    /// The local wall clock in seconds, called on the probe worker; empty uses `currentLocalTime`.
    std::function<std::int64_t()> localTime;
    /// Empty uses `ZConnection::ProbeSTUN`; tests measure with a fake. Called on the probe worker.
    RelayProbe probe;
};

/// The voice relays: after new relay lists from the service's bot, or a call that lost its transport, every
/// STUN and TURN relay of the stored lists is probed on a worker. The UI thread then stores both lists best
/// first, gives the network object the two best relays of each kind that answered, and on own-service
/// accounts reports the TURN figures to the bot; while the best TURN relay is poor it asks the bot for new
/// lists, at most `kMaxListRequests` times in a row (a good pass or a new session starts the count again).
///
/// One pass runs at a time: a pass asked for while one runs starts when it has ended (several such asks
/// make one pass), so two passes never store the lists over each other. The worker only measures copies of
/// the lists and posts them with this object's token: everything else, the report on the connection current
/// then among it, happens on the UI thread, and results for a concern that is gone are dropped.
///
/// Thread: UI thread. Ownership: borrows its services and host; the network object outlives every worker.
class RelayProbing {
public:
    /// How many new lists are asked for in a row while the best TURN relay stays poor.
    static constexpr int kMaxListRequests = 10;

    RelayProbing(const RelayProbingServices& services, RelayProbingHost& host);

    /// Starts a probe pass, or one after the pass running now. Nothing without a network object.
    void startPass();
    /// A new session: the requests for new lists are counted from 0 again.
    void resetSession() { listRequests_ = 0; }
    /// New lists asked for in a row because the best TURN relay was poor.
    int listRequests() const { return listRequests_; }
    /// Whether a pass is running (its results not yet handled).
    bool passRunning() const { return running_; }

private:
    void onPassMeasured(Vector<QuorvalenStunIp> stun, Vector<QuorvalenStunIp> turn);
    bool isOwnServiceAccount() const;

    RelayProbingServices services_;
    RelayProbingHost& host_;
    bool running_ = false;
    bool passWaiting_ = false;
    int listRequests_ = 0;
    CallOwner owner_;
};

}  // namespace quorvalen

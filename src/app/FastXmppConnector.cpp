/*
 * Creates connections, keeps them in a list while their threads may run, and provides the network
 * object they share. connect() copies the current network pointer into the settings, so
 * prepareNetwork() has to run first for a connection to get one. Later reap() calls delete the
 * finished workers, and the destructor deals with the rest.
 */
#include "app/FastXmppConnector.h"

#include "app/FastXmppConnection.h"
#include "app/ServiceEndpoints.h"
#include "net/ZConnection.h"
#include "xmpp/FastXmpp.h"

#include <algorithm>

namespace quorvalen {

FastXmppConnector::FastXmppConnector() = default;

FastXmppConnector::~FastXmppConnector() {
    // The list is emptied under the lock, but the slow waiting below happens without it.
    std::vector<std::unique_ptr<FastXmppConnection>> workers;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        workers.swap(workers_);
    }
    // All workers are told to stop before the first is deleted, so their threads can end side by
    // side instead of one after another.
    for (auto& worker : workers) {
        worker->setListener(nullptr);
        worker->stop();
    }
    // Each destructor waits for its thread, which the stop above ends at once.
    workers.clear();
}

void FastXmppConnector::prepareNetwork(bool syslog, const ServiceEndpoints& endpoints) {
    // The presence of a logger shows which syslog setting the current object was built with. If it
    // matches, the object stays and the endpoints given are not read.
    if (network_ != nullptr && (network_->GetLogger() != nullptr) == syslog) {
        return;
    }
    const std::string logHost = endpoints.logHost.toUtf8();
    const std::string logPort = endpoints.logPort.toUtf8();
    networks_.push_back(std::make_unique<ZConnection>(syslog, logHost.c_str(), logPort.c_str()));
    network_ = networks_.back().get();
    const std::string stunHost = endpoints.stunHost.toUtf8();
    const std::string stunPort = endpoints.stunPort.toUtf8();
    const std::string turnHost = endpoints.turnHost.toUtf8();
    const std::string turnPort = endpoints.turnPort.toUtf8();
    network_->SetSTUNServer(ZString(stunHost.c_str()), ZString(stunPort.c_str()));
    network_->SetTURNServer(ZString(turnHost.c_str()), ZString(turnPort.c_str()));
}

XmppConnectionPort* FastXmppConnector::connect(FastXmppListener* listener, const String& encryptionMode,
                                               bool rosterLoaded, const XmppConnectionSettings& settings) {
    XmppConnectionSettings copy = settings;
    // The caller's network value is overwritten, in a copy since the settings are const.
    copy.network = network_;
    auto xmpp = std::make_unique<FastXmpp>(listener, encryptionMode, rosterLoaded, copy);
    auto worker = std::make_unique<FastXmppConnection>(std::move(xmpp));
    FastXmppConnection* port = worker.get();
    {
        std::lock_guard<std::mutex> hold(mutex_);
        workers_.push_back(std::move(worker));
    }
    // Comes last, so that the worker is already listed and owned before it is resumed.
    port->xmpp().resume();
    return port;
}

void FastXmppConnector::reap(const XmppConnectionPort* current) {
    std::vector<std::unique_ptr<FastXmppConnection>> ended;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Keeps the current connection even when finished. With A finished, B current and C
        // running, B and C stay in that order and A moves to the ended list.
        auto keep = std::stable_partition(workers_.begin(), workers_.end(), [current](const auto& worker) {
            return worker.get() == current || !worker->isFinished();
        });
        std::move(keep, workers_.end(), std::back_inserter(ended));
        workers_.erase(keep, workers_.end());
    }
    // Deleted outside the lock: nothing else is held while the objects go.
}

std::size_t FastXmppConnector::workerCount() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return workers_.size();
}

}  // namespace quorvalen

#pragma once

#include "app/XmppConnector.h"

#include <memory>
#include <mutex>
#include <vector>

class ZConnection;

namespace quorvalen {

class FastXmppConnection;

/// The production connector: one `FastXmpp` per attempt, kept in a worker list until its thread has ended.
/// Also keeps the process's shared network object (`ZConnection`); replaced ones are kept to the end, since
/// call sessions may still use them. UI thread; the list's lock is held only while an entry is added or
/// removed. Destroying the connector stops and deletes every connection (waiting for their threads).
class FastXmppConnector : public XmppConnector {
public:
    FastXmppConnector();
    ~FastXmppConnector() override;

    void prepareNetwork(bool syslog, const ServiceEndpoints& endpoints) override;
    XmppConnectionPort* connect(FastXmppListener* listener, const String& encryptionMode, bool rosterLoaded,
                                const XmppConnectionSettings& settings) override;
    void reap(const XmppConnectionPort* current) override;

    ZConnection* network() const override { return network_; }
    /// Connections not yet deleted.
    std::size_t workerCount() const;

private:
    ZConnection* network_ = nullptr;
    std::vector<std::unique_ptr<ZConnection>> networks_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<FastXmppConnection>> workers_;
};

}  // namespace quorvalen

#pragma once

#include "base/String.h"

class ZConnection;

namespace quorvalen {

class FastXmppListener;
class XmppConnectionPort;
struct ServiceEndpoints;
struct XmppConnectionSettings;

/// Makes one connection per sign-in attempt and starts it. The production connector builds a `FastXmpp`,
/// enters it in the worker list and resumes its thread; tests record the attempts.
///
/// Thread: UI thread. Ownership: the connector (its worker list) owns every connection it made and deletes
/// one only after it was stopped and its thread has ended (`reap`); the returned port stays valid until then.
class XmppConnector {
public:
    virtual ~XmppConnector() = default;
    /// Makes the shared network object when there is none, or when whether it logs to the remote log host
    /// differs from `syslog`, with the service's STUN and TURN hosts and ports as its primary relays and its
    /// log host and port for the remote log.
    virtual void prepareNetwork(bool syslog, const ServiceEndpoints& endpoints) = 0;
    /// A new connection reporting to the listener, already running; null when none could be made.
    virtual XmppConnectionPort* connect(FastXmppListener* listener, const String& encryptionMode,
                                        bool rosterLoaded, const XmppConnectionSettings& settings) = 0;
    /// Deletes the connections whose thread has ended, except `current`.
    virtual void reap(const XmppConnectionPort* current) = 0;
    /// The process's shared network object: the relays of the call engine, the remote log, the relay and
    /// STUN probes. Every connection made afterwards works on it. Null until the first `prepareNetwork`
    /// (and always for connectors that make no real connections). Only `prepareNetwork` replaces it, and a
    /// replaced object stays valid as long as the connector, since call sessions may still use it.
    virtual ZConnection* network() const { return nullptr; }
};

}  // namespace quorvalen

#pragma once

#include "base/String.h"

namespace quorvalen {

class FastXmppListener;
class XmppConnectionPort;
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
    /// differs from `syslog`, with the service's STUN and TURN hosts as its primary relays.
    virtual void prepareNetwork(bool syslog, const String& stunHost, const String& turnHost) = 0;
    /// A new connection reporting to the listener, already running; null when none could be made.
    virtual XmppConnectionPort* connect(FastXmppListener* listener, const String& encryptionMode,
                                        bool rosterLoaded, const XmppConnectionSettings& settings) = 0;
    /// Deletes the connections whose thread has ended, except `current`.
    virtual void reap(const XmppConnectionPort* current) = 0;
};

}  // namespace quorvalen

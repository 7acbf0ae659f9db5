#pragma once

namespace quorvalen {

class FastXmppListener;

/// The controller's narrow view of the current XMPP connection (`FastXmpp`), so that tests can put a
/// recording fake in its place.
///
/// Thread: any (as `FastXmpp`'s). Once `setListener` or `stop` has returned, the previous listener receives
/// nothing more.
class XmppConnectionPort {
public:
    virtual ~XmppConnectionPort() = default;
    /// Switches the listener; null selects the connection's own null listener.
    virtual void setListener(FastXmppListener* listener) = 0;
    /// Closes the connection; its thread then finishes on its own. Harmless twice.
    virtual void stop() = 0;
};

}  // namespace quorvalen

#pragma once

#include "app/XmppConnectionPort.h"

namespace quorvalen {

class FastXmpp;

/// `XmppConnectionPort` over a real `FastXmpp`. Borrows the connection, which its owner (the worker list)
/// deletes once its thread has ended.
class FastXmppConnection : public XmppConnectionPort {
public:
    explicit FastXmppConnection(FastXmpp& xmpp) : xmpp_(xmpp) {}
    void setListener(FastXmppListener* listener) override;
    void stop() override;

private:
    FastXmpp& xmpp_;
};

}  // namespace quorvalen

#include "app/FastXmppConnection.h"

#include "xmpp/FastXmpp.h"

namespace quorvalen {

void FastXmppConnection::setListener(FastXmppListener* listener) { xmpp_.setListener(listener); }

void FastXmppConnection::stop() { xmpp_.stop(); }

}  // namespace quorvalen

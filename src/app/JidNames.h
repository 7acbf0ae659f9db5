#pragma once

#include "app/ServiceEndpoints.h"
#include "xmpp/XmppConnectionSettings.h"

namespace quorvalen {

/// A connection-settings record holding only the names JIDs are classified by (`jidNetwork`,
/// `jidDisplayName`), taken from the service endpoints; every other field keeps its default. Any thread.
XmppConnectionSettings jidNamesOf(const ServiceEndpoints& endpoints);

}  // namespace quorvalen

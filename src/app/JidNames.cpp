/*
 * Copies the endpoint names into an otherwise default settings record, with the one service domain
 * filling the gateway's field as well.
 */
#include "app/JidNames.h"

namespace quorvalen {

XmppConnectionSettings jidNamesOf(const ServiceEndpoints& endpoints) {
    XmppConnectionSettings out;
    out.googleMailDomain = endpoints.googleMailDomain;
    out.googleTalkHost = endpoints.googleTalkHost;
    out.serviceDomain = endpoints.serviceDomain;
    out.gatewayDomain = endpoints.serviceDomain;
    out.gizmoDomain = endpoints.gizmoDomain;
    out.botJid = endpoints.botJid;
    return out;
}

}  // namespace quorvalen

/*
 * Sorts JIDs by comparing their parts with the service and domain names in the settings, and
 * shortens some of them for display. The checks in jidNetwork run in a fixed order and the first
 * match decides, so a resource match outranks any domain match. Both name helpers treat an empty
 * setting as matching nothing.
 */
#include "JidClassification.h"

#include "base/JidText.h"
#include "xmpp/FastXmpp.h"

namespace quorvalen {

namespace {

bool sameName(const String& text, const String& name) {
    return !name.isEmpty() && text == name;
}

// Without the empty check, a setting left blank would match every domain, since any text ends with
// the empty text.
bool endsWithName(const String& text, const String& name) {
    return !name.isEmpty() && text.endsWith(name);
}

}  // namespace

bool sameJid(const String& a, const String& b) {
    return stripResource(a).toLowerCase() == stripResource(b).toLowerCase() &&
           jidResource(a) == jidResource(b);
}

String jidDisplayName(const String& jid, bool googleTalkAccount, const XmppConnectionSettings& names) {
    int at = jid.indexOf(String(u"@"));
    if (at < 0) {
        return jid;
    }
    // The domain runs to the end of the text, so a JID that still carries a resource fails the
    // exact comparison and is returned whole.
    String domain = jid.substring(at + 1);
    bool shortened = sameName(domain, names.googleSecondMailDomain) ||
                     (googleTalkAccount && sameName(domain, names.googleMailDomain));
    return shortened ? jid.substring(0, at) : jid;
}

int jidNetwork(const String& jid, const XmppConnectionSettings& names) {
    // Tested on the full JID, because bareJid below drops the resource.
    if (jid.indexOf(String(u"/quorvalen")) >= 0) {
        return network::kQuorvalen;
    }
    const String bare = bareJid(jid);
    const String domain = jidDomain(bare);
    const struct {
        const String& transport;
        int code;
    } transports[] = {{names.msnTransport, network::kMsn},
                      {names.icqTransport, network::kIcq},
                      {names.yahooTransport, network::kYahoo},
                      {names.aimTransport, network::kAim}};
    for (const auto& t : transports) {
        // A user of the transport, or the transport itself (which has no "@").
        if (sameName(domain, t.transport) || sameName(bare, t.transport)) {
            return t.code;
        }
    }
    if (endsWithName(domain, names.gizmoDomain)) {
        return network::kGizmo;
    }
    if (sameName(domain, names.googleMailDomain) || sameName(domain, names.googleSecondMailDomain) ||
        jid.indexOf(String(u"/Talk.")) >= 0) {
        return network::kGoogle;
    }
    if (endsWithName(domain, names.gatewayDomain)) {
        return jidNode(bare).isPhoneNumber() ? network::kTelephone : network::kGateway;
    }
    return network::kOther;
}

}  // namespace quorvalen

/*
 * Builds the endpoint record by overlaying its defaults with the config file's lines, and makes
 * page addresses from it. The loader finds each key in a table that pairs the key's text with a
 * pointer to the member it sets, so one loop serves every field. The address builder reads just
 * the site base of the record it is given.
 */
#include "app/ServiceEndpoints.h"

#include "data/ConfigFile.h"

#include <string_view>

namespace quorvalen {

namespace {

struct Key {
    const char16_t* name;
    String ServiceEndpoints::*member;
};

// A member without a row here cannot be set from the file, because its key matches nothing and the
// line is dropped.
constexpr Key kKeys[] = {
    {u"serviceDomain", &ServiceEndpoints::serviceDomain},
    {u"botJid", &ServiceEndpoints::botJid},
    {u"googleMailDomain", &ServiceEndpoints::googleMailDomain},
    {u"googleTalkHost", &ServiceEndpoints::googleTalkHost},
    {u"gizmoDomain", &ServiceEndpoints::gizmoDomain},
    {u"stunHost", &ServiceEndpoints::stunHost},
    {u"stunPort", &ServiceEndpoints::stunPort},
    {u"turnHost", &ServiceEndpoints::turnHost},
    {u"turnPort", &ServiceEndpoints::turnPort},
    {u"relayScrambleKey", &ServiceEndpoints::relayScrambleKey},
    {u"mediaKey", &ServiceEndpoints::mediaKey},
    {u"logHost", &ServiceEndpoints::logHost},
    {u"logPort", &ServiceEndpoints::logPort},
    {u"siteBase", &ServiceEndpoints::siteBase},
    {u"paymentTransport", &ServiceEndpoints::paymentTransport},
    {u"supportAddress", &ServiceEndpoints::supportAddress},
    {u"makerDomain", &ServiceEndpoints::makerDomain},
    {u"updateKey", &ServiceEndpoints::updateKey},
};

}  // namespace

String siteUrl(const ServiceEndpoints& endpoints, const String& path) {
    String base = endpoints.siteBase.trim();
    if (!base.toLowerCase().startsWith(u"https://")) {
        return String();
    }
    while (base.endsWith(u"/")) {
        base = base.substring(0, base.length() - 1);
    }
    return base + path;
}

ServiceEndpoints loadServiceEndpoints() {
    ServiceEndpoints endpoints;
    for (const String& line : readConfigLines(u"endpoints.txt")) {
        const int equals = line.indexOf(u"=");
        if (equals <= 0) {
            continue;
        }
        const String key = line.substring(0, equals).trim();
        const String value = line.substring(equals + 1).trim();
        // A blank value keeps the default, so a line cannot empty a field. When a key is repeated,
        // its last non-blank value wins.
        if (value.isEmpty()) {
            continue;
        }
        for (const Key& known : kKeys) {
            if (key == String(known.name)) {
                endpoints.*known.member = value;
            }
        }
    }
    return endpoints;
}

}  // namespace quorvalen

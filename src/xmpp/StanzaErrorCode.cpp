/*
 * Turns a stanza's error element into a numeric code held as text. A legacy attribute wins and is
 * returned as it stands; otherwise the first defined condition among the children is looked up in
 * a fixed table.
 */
#include "xmpp/StanzaErrorCode.h"

#include "xmpp/XmppNamespaces.h"

namespace quorvalen {

namespace {

struct ConditionCode {
    const char* condition;
    const char* code;
};

// XEP-0086, "Error Condition Mappings".
constexpr ConditionCode kCodes[] = {
    {"bad-request", "400"},
    {"conflict", "409"},
    {"feature-not-implemented", "501"},
    {"forbidden", "403"},
    {"gone", "302"},
    {"internal-server-error", "500"},
    {"item-not-found", "404"},
    {"jid-malformed", "400"},
    {"not-acceptable", "406"},
    {"not-allowed", "405"},
    {"not-authorized", "401"},
    {"payment-required", "402"},
    {"recipient-unavailable", "404"},
    {"redirect", "302"},
    {"registration-required", "407"},
    {"remote-server-not-found", "404"},
    {"remote-server-timeout", "504"},
    {"resource-constraint", "500"},
    {"service-unavailable", "503"},
    {"subscription-required", "407"},
    {"undefined-condition", "500"},
    {"unexpected-request", "400"},
};

constexpr char kUndefinedCode[] = "500";

}  // namespace

String stanzaErrorCode(XmlElement error) {
    const String legacy = error.attribute("code");
    if (!legacy.isEmpty()) {
        return legacy;
    }
    XmlElement child;
    while (error.nextChild(child)) {
        const String name = child.name();
        // The text child holds a description rather than a condition, so it is skipped even in the
        // right namespace. Children of other namespaces are passed over as well.
        if (child.attribute("xmlns") != String(ns::kStanzaErrors) || name == String("text")) {
            continue;
        }
        for (const ConditionCode& entry : kCodes) {
            if (name == String(entry.condition)) {
                return String(entry.code);
            }
        }
        // The first condition settles the result: a conflict child gives 409, and one the table
        // lacks gives 500 without a look at later children.
        return String(kUndefinedCode);
    }
    return String();
}

}  // namespace quorvalen

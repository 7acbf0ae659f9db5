#include "XmppCodes.h"

#include "xmpp/XmppNamespaces.h"

namespace quorvalen {

namespace {

// Words in the order of their codes, from 1.
const char* const kSubscriptions[] = {"from", "to", "both", "remove"};
const char* const kAffiliations[] = {"outcast", "member", "admin", "owner"};
const char* const kRoles[] = {"visitor", "participant", "moderator"};

// The defined conditions of stanza errors and their legacy codes.
struct ConditionCode {
    const char* condition;
    const char* code;
};
const ConditionCode kConditionCodes[] = {
    {"bad-request", "400"},           {"conflict", "409"},
    {"feature-not-implemented", "501"}, {"forbidden", "403"},
    {"gone", "302"},                  {"internal-server-error", "500"},
    {"item-not-found", "404"},        {"jid-malformed", "400"},
    {"not-acceptable", "406"},        {"not-allowed", "405"},
    {"not-authorized", "401"},        {"payment-required", "402"},
    {"recipient-unavailable", "404"},
    {"redirect", "302"},              {"registration-required", "407"},
    {"remote-server-not-found", "404"}, {"remote-server-timeout", "504"},
    {"resource-constraint", "500"},   {"service-unavailable", "503"},
    {"subscription-required", "407"}, {"undefined-condition", "500"},
    {"unexpected-request", "400"},
};

template <size_t N>
int codeOf(const char* const (&words)[N], const String& word) {
    for (size_t i = 0; i < N; ++i) {
        if (word == String(words[i])) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

template <size_t N>
String wordOf(const char* const (&words)[N], int code) {
    return code >= 1 && code <= static_cast<int>(N) ? String(words[code - 1]) : String("none");
}

}  // namespace

int subscriptionFromString(const String& word) {
    return codeOf(kSubscriptions, word);
}

int affiliationFromString(const String& word) {
    return codeOf(kAffiliations, word);
}

String affiliationToString(int code) {
    return wordOf(kAffiliations, code);
}

int roleFromString(const String& word) {
    return codeOf(kRoles, word);
}

String roleToString(int code) {
    return wordOf(kRoles, code);
}

String stanzaErrorCode(XmlElement error) {
    const String code = error.attribute("code");
    if (!code.isEmpty()) {
        return code;
    }
    XmlElement child;
    while (error.nextChild(child)) {
        if (child.attribute("xmlns") != String(ns::kStanzaErrors)) {
            continue;
        }
        for (const ConditionCode& known : kConditionCodes) {
            if (child.name() == String(known.condition)) {
                return String(known.code);
            }
        }
    }
    return String();
}

}  // namespace quorvalen

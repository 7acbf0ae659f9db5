/*
 * Splits a login at the "@" and judges or completes it by the account type's exact name. The Sign
 * In state and the completion hint both rest on isValidLoginForAccount, so they follow one rule.
 * The remaining functions map the same name to panel texts and links.
 */
#include "app/LoginRules.h"

#include "base/JidText.h"

namespace quorvalen {

bool isOwnServiceAccount(const String& account) {
    return account == String(u"Quorvalen") || account == String(u"Register new Quorvalen account");
}

namespace {

// "ann@" leaves the domain empty just as "ann" does, so callers treat both as bare names.
void splitLogin(const String& login, String& user, String& domain) {
    const int at = login.indexOf(u"@");
    user = at < 0 ? login : login.substring(0, at);
    domain = at < 0 ? String() : login.substring(at + 1);
}

}  // namespace

bool isValidLoginForAccount(const String& login, const String& account, const ServiceEndpoints& endpoints) {
    String user;
    String domain;
    splitLogin(login, user, domain);
    // Runs before the presets below, so only a domain the user typed can be refused here.
    if (!domain.isEmpty() && domain != endpoints.serviceDomain && isOwnServiceAccount(account)) {
        return false;
    }
    if (domain.isEmpty()) {
        if (account == String(u"Google Talk")) {
            domain = endpoints.googleMailDomain;
        } else if (isOwnServiceAccount(account)) {
            domain = endpoints.serviceDomain;
        } else if (account == String(u"Gizmo Project")) {
            domain = endpoints.gizmoDomain;
        }
    }
    // A type without a preset, such as "Jabber", has a bare "ann" tested as "ann@".
    return isValidJid(user + u"@" + domain);
}

bool canSignIn(const String& login, const String& password, const String& account,
               const ServiceEndpoints& endpoints) {
    return !login.isEmpty() && !password.isEmpty() && isValidLoginForAccount(login, account, endpoints);
}

UsernameCompletion completeUsername(const String& login, const String& account,
                                    const ServiceEndpoints& endpoints) {
    UsernameCompletion result{login, 0};
    String user;
    String domain;
    splitLogin(login, user, domain);
    // Fewer types are completed than isValidLoginForAccount presets: a bare name for "Gizmo
    // Project" or the registration type stays as typed, yet is still judged with its preset
    // domain.
    if (domain.isEmpty()) {
        if (account == String(u"Quorvalen")) {
            domain = endpoints.serviceDomain;
        } else if (account == String(u"Google Talk")) {
            domain = endpoints.googleMailDomain;
        }
        if (!user.isEmpty() && !domain.isEmpty()) {
            result.text = user + u"@" + domain;
        }
    }
    if (!result.text.isEmpty() && !isValidLoginForAccount(result.text, account, endpoints)) {
        if (account == String(u"Quorvalen")) {
            result.hint = 120;
        } else if (account == String(u"Google Talk")) {
            result.hint = 121;
        } else {
            result.hint = 119;
        }
    }
    return result;
}

int usernameLabelTextNumber(const String& account) {
    if (account == String(u"Google Talk")) {
        return 127;
    }
    if (account == String(u"Jabber")) {
        return 106;
    }
    if (account == String(u"Quorvalen")) {
        return 128;
    }
    return 0;
}

String accountLinkSuffix(const String& account) {
    if (account == String(u"Quorvalen")) {
        return u" Quorvalen";
    }
    if (account == String(u"Jabber")) {
        return u" Jabber";
    }
    // Every type not named above ends here, "Gizmo Project" and the registration type included,
    // not just "Google Talk".
    return u" Gmail";
}

bool offersAccountLinks(const String& account) {
    return account == String(u"Quorvalen") || account == String(u"Jabber");
}

}  // namespace quorvalen

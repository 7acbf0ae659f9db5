#pragma once

#include "app/ServiceEndpoints.h"
#include "base/String.h"

namespace quorvalen {

// The rules of the login panel that need no window: which login names an account type accepts, how a bare
// name is completed, and the panel's texts by account type. Pure functions; any thread.

/// True for the account types of the own service ("Quorvalen" and the registration of a new one).
bool isOwnServiceAccount(const String& account);

/// Whether the login (user, or user@domain) is acceptable for the account type. A domain other than the
/// own service's (compared exactly) is refused for "Quorvalen" and "Register new Quorvalen account"; a
/// missing domain is preset by the account type (Google's mail domain, the own domain, the Gizmo Project
/// domain; none for "Jabber"), and the result must then be a valid JID.
bool isValidLoginForAccount(const String& login, const String& account, const ServiceEndpoints& endpoints);

/// Both fields filled and the login acceptable: the Sign In button's state.
bool canSignIn(const String& login, const String& password, const String& account,
               const ServiceEndpoints& endpoints);

/// The username edit after it loses the focus: a bare name gets the account type's default domain (the own
/// domain for "Quorvalen", Google's mail domain for "Google Talk"). `hint` is the language text to show
/// under the fields (120 for "Quorvalen", 121 for "Google Talk", 119 otherwise) when the completed text is
/// not empty and not acceptable, else 0.
struct UsernameCompletion {
    String text;
    int hint = 0;
};
UsernameCompletion completeUsername(const String& login, const String& account,
                                    const ServiceEndpoints& endpoints);

/// The language text of the username label: 127 "Google Talk", 106 "Jabber", 128 "Quorvalen", else 0
/// (an empty label).
int usernameLabelTextNumber(const String& account);

/// The account link's visible words after language text 113: " Quorvalen", " Jabber", else " Gmail".
String accountLinkSuffix(const String& account);

/// Whether the password-recovery and registration links are offered ("Quorvalen" and "Jabber").
bool offersAccountLinks(const String& account);

}  // namespace quorvalen

#pragma once

#include "app/ServiceEndpoints.h"
#include "base/String.h"
#include "base/XmlElement.h"

#include <functional>

namespace quorvalen {

/// The texts of the error box that come from elsewhere: the language's "Username already exists!" (text
/// 211) and the service's support address.
struct StanzaErrorTexts {
    String usernameExists;
    String supportAddress;
};

/// Those texts from the language table (langString gives text n; empty: no such text) and the endpoints.
StanzaErrorTexts stanzaErrorTexts(const std::function<String(int n)>& langString,
                                  const ServiceEndpoints& endpoints);

/// Which request failed: only an account request (registration, password recovery or change) reads a
/// "conflict" as a user name already taken; for a discovery, command or search request it is an ordinary
/// condition.
enum class StanzaErrorSource { AccountRequest, OtherRequest };

/// The text of the error box for a failed request's error element; `text` is the caller's default (the
/// sender's JID). The service's own registration conditions (wrong-email, wrong-username, password-mismatch,
/// recovery-email-not-found, and conflict for an account request) give their fixed texts alone; a failed
/// CAPTCHA gives the server's text alone; otherwise "[code] ", "[condition]" and a line break, the error's
/// own text and a line break, the "text" child, a line break and `text`. Pure; any thread.
String getStanzaErrorText(const String& text, XmlElement error, const StanzaErrorTexts& texts,
                          StanzaErrorSource source);

}  // namespace quorvalen

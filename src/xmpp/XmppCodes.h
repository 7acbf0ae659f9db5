#pragma once

#include "base/String.h"
#include "base/XmlElement.h"

namespace quorvalen {

// The words of roster subscriptions and room affiliations and roles, and the codes the program keeps for
// them. Words are compared exactly; an unknown word gives 0 and an unknown code "none". Any thread.

/// "both" 3, "to" 2, "from" 1, "remove" 4, anything else 0.
int subscriptionFromString(const String& word);
/// "owner" 4, "admin" 3, "member" 2, "outcast" 1, anything else 0.
int affiliationFromString(const String& word);
String affiliationToString(int code);
/// "moderator" 3, "participant" 2, "visitor" 1, anything else 0.
int roleFromString(const String& word);
String roleToString(int code);

/// The numeric code of a stanza's error element: its "code" attribute, else the code that the legacy
/// mapping of error codes (XEP-0086) gives the first defined condition among its children (today's
/// servers send the condition alone, e.g. "conflict" for 409); empty when neither is there.
String stanzaErrorCode(XmlElement error);

}  // namespace quorvalen

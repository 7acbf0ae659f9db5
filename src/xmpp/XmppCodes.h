#pragma once

#include "base/String.h"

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

}  // namespace quorvalen

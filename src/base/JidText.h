#pragma once

#include "String.h"

namespace quorvalen {

// The parts of a JID by its separators, and the character rules of this service's user names. Any thread.

/// The part before the first "@"; the whole text when there is none.
String jidNode(const String& jid);
/// The part after the first "@" (resource included); empty when there is none.
String jidDomain(const String& jid);
/// The part after the first "/"; empty when there is none.
String jidResource(const String& jid);
/// The part before the first "/"; the whole text when there is none (case kept).
String stripResource(const String& jid);
/// True for user@domain: a non-empty user of A-Z, a-z, 0-9 and "#%+-._", and a non-empty domain of A-Z,
/// a-z, 0-9, "." and "-" (so a resource, a second "@" or a non-ASCII letter makes it false).
bool isValidJid(const String& text);
/// True for a non-empty name of A-Z, a-z, 0-9 and "#%-._" (no "+").
bool isValidUserName(const String& text);

}  // namespace quorvalen

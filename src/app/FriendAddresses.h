#pragma once

#include "app/ServiceEndpoints.h"
#include "base/String.h"
#include "base/Vector.h"

namespace quorvalen {

// The rules and texts of the add-friends dialog that need no window. Pure functions; any thread.

/// The addresses in the text, in order: it is split at every ",", each piece loses its surrounding spaces
/// (U+0020 only) and empty pieces are skipped; a piece without a domain gets Google's mail domain on a
/// Google Talk account (and none otherwise). When any piece is then not a valid JID (`isValidJid`) the
/// result is empty, so one bad address keeps the whole entry from going on. Duplicates stay.
Vector<String> parseFriendAddresses(const String& text, bool googleTalk, const ServiceEndpoints& endpoints);

/// The address the entry page shows as an example: "user" at Google's mail domain on a Google Talk account,
/// else at the own service's domain.
String exampleFriendAddress(bool googleTalk, const ServiceEndpoints& endpoints);

/// What the entry page's edit shows for the caller's text and the addresses taken from it: one address as it
/// is; several joined by ", "; none, the text itself (less its surrounding spaces) for the user to complete,
/// and the example address only when the text is blank.
String friendAddressesEntry(const String& text, const Vector<String>& addresses, bool googleTalk,
                            const ServiceEndpoints& endpoints);

/// The entry page's hint: the form of a phone contact at the service's phone gateway, then how to enter
/// several addresses.
String addFriendsHint(const ServiceEndpoints& endpoints);

/// The confirmation page's text for that many invited people (the one-person text for 1).
String friendsInvitedText(int count);

}  // namespace quorvalen

#pragma once

#include "app/RosterElement.h"
#include "base/String.h"

#include <functional>
#include <map>

namespace quorvalen {

/// The controller's contacts keyed by bare, lower-cased JID. UI thread.
using ContactMap = std::map<String, RosterElementContainer>;

/// The element of `bareJid(jid)`; when there is none, a new one is stored: `jid` the bare JID, `fullJid` the
/// JID as passed, `name` the display name of the bare JID, `notInRoster` set, the avatar colour from
/// `colorIndex`. Never null; the map holds the reference.
RosterElement* findOrCreateContact(ContactMap& contacts, const String& jid,
                                   const std::function<String(const String& bare)>& displayName,
                                   int colorIndex);

/// Sets every contact offline for a new session: `fullJid` back to `jid`, show 0, no status text, priority
/// 0, no voice or video, no per-resource map.
void setContactsOffline(ContactMap& contacts);

}  // namespace quorvalen

#pragma once

#include "app/RosterElement.h"
#include "base/String.h"
#include "base/Vector.h"

namespace quorvalen {

class XmlElement;
struct XmppConnectionSettings;

/// A roster IQ read on the connection's thread: who sent it, whether it is a result or a push, and a fresh
/// element for every item that is not hidden.
struct ParsedRoster {
    String from;  ///< bare JID of the "from" attribute; empty when there is none
    bool isPush = false;    ///< type "set"
    bool isResult = false;  ///< type "result"
    Vector<RosterElementContainer> items;
};

/// Reads a roster result or push: items with t="H" are skipped; an item's `jid` and `fullJid` are the bare
/// JID, `name` the item's name or the display form of its JID, `group` its first group, `activity`
/// emc / 2 + mc. Numbers that are not numbers count 0. Any thread; the elements are new and unshared.
ParsedRoster parseRosterIq(const XmlElement& iq, const XmppConnectionSettings& names, bool googleTalkAccount);

/// What a contact's presence says.
struct PresenceInfo {
    String from;
    String bare;
    int show = 0;  ///< 0 for type "unavailable", else the show word's code (1 without one)
    String status;
    int priority = 0;
    bool voice = false;  ///< the capabilities' ext names "voice-v1"
    bool video = false;  ///< the capabilities' ext names "video-v1"
    bool cif = false;
    bool aes = false;
    bool hasAvatarUpdate = false;  ///< a "vcard-temp:x:update" child is there
    bool photoCleared = false;     ///< ... and its "photo" child is there but empty (no picture any more)
    /// The photo hash, lower-cased; empty unless the text is exactly 40 hex digits (anything else names no
    /// picture: the hash later becomes a file name).
    String photoHash;
};

/// Reads an available or unavailable presence. Any thread.
PresenceInfo parsePresence(const XmlElement& presence);

}  // namespace quorvalen

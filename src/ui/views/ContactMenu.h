#pragma once

#include "base/Vector.h"
#include "ui/toolkit/MenuItem.h"

namespace quorvalen {

class RosterElement;
struct MucInfo;

/// The entries of a contact row's context menu; each entry's value is the contact command it sends.
///
/// A contact: its first name as title, "Chat", "Call" (with voice), "Video call" (with video), then
/// "Rename" and "Remove...". A room occupant (`room` being its joined room, null when the room is not
/// joined now): the same head, then the affiliation and role choices and "Kick" and "Ban", checked by the
/// occupant's standing and enabled by what the user's own affiliation and role in the room allow (the
/// affiliations and "Ban" only while the room shows the occupant's real JID, which they are set on). A room's
/// own row, an invitation row, or an occupant without a joined room: no entries (no menu is shown).
///
/// Pure apart from reading the language and image tables; UI thread (menu entries hold fonts).
Vector<MenuItem> contactMenuItems(const RosterElement& contact, const MucInfo* room);

}  // namespace quorvalen

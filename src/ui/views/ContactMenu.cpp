/*
 * Builds a contact row's context menu as a plain vector of entries and keeps no state, so the menu
 * reflects the contact and room at the moment of the call. `contactMenuItems` picks the menu by
 * the contact's kind, and the helpers append to its vector in display order. What the user may not
 * do stays in the menu but is disabled.
 */
#include "ui/views/ContactMenu.h"

#include "app/MucInfo.h"
#include "app/RosterElement.h"
#include "base/TextUtils.h"
#include "data/ImageTable.h"
#include "data/LanguageTable.h"

namespace quorvalen {

namespace {

constexpr int kNetworkRoom = 1;
constexpr int kNetworkOccupant = 11;

MenuItem entry(int value, const String& text, unsigned icon = 0) {
    return MenuItem(value, icon != 0 ? getImage(icon) : nullptr, text);
}

MenuItem choice(int value, const char16_t* text, bool checked, bool enabled) {
    MenuItem item = entry(value, String(text));
    item.checked = checked;
    item.disabled = !enabled;
    return item;
}

MenuItem heading(const String& text) {
    MenuItem item;
    item.text = text;
    item.title = true;
    return item;
}

void addHead(Vector<MenuItem>& items, const RosterElement& c) {
    // The title is cut to 40 characters so a long name does not widen the menu.
    items.push_back(heading(firstWord(c.name).substring(0, 40)));
    items.push_back(entry(55006, getLangString(143), 5029));
    if (c.voice) {
        items.push_back(entry(55002, getLangString(146), 5015));
    }
    if (c.video) {
        items.push_back(entry(55007, getLangString(607), 5090));
    }
}

void addOccupantCommands(Vector<MenuItem>& items, const RosterElement& c, const MucInfo& room) {
    const int own = room.affiliation;
    const int ownRole = room.role;
    const int theirs = c.affiliation;
    // Affiliations are set on the occupant's real JID: a room that hides it leaves nothing to set them on.
    const bool realJidKnown = !c.realJid.isEmpty();
    const bool ownerOnly = own == 4 && realJidKnown;
    // An owner (4) may set these on anyone, an admin (3) only on those below admin: for an admin,
    // a member (2) can be changed but another admin cannot.
    const bool memberRule = (own == 4 || (own == 3 && theirs < 3)) && realJidKnown;
    // Unlike the affiliation rules, the role rules do not ask for the real JID.
    const bool moderatorRule = own >= 3 && theirs < 3;
    // A moderator also needs the higher affiliation: a member (2) may act on an occupant with 0,
    // but not on another member.
    const bool lowerModerated = ownRole == 3 && theirs < 3 && theirs < own;

    items.push_back(MenuItem::makeSeparator());
    items.push_back(heading(getLangString(509)));
    items.push_back(choice(55314, u"Owner", theirs == 4, ownerOnly));
    items.push_back(choice(55315, u"Admin", theirs == 3, ownerOnly));
    items.push_back(choice(55316, u"Member", theirs == 2, memberRule));
    items.push_back(choice(55317, u"None", theirs == 0, memberRule));
    items.push_back(MenuItem::makeSeparator());
    items.push_back(heading(getLangString(508)));
    items.push_back(choice(55318, u"Moderator", c.role == 3, moderatorRule));
    // Either rule will do here, while "Moderator" needs the first and "Visitor" the second.
    items.push_back(choice(55319, u"Participant", c.role == 2, moderatorRule || lowerModerated));
    items.push_back(choice(55320, u"Visitor (voiceless)", c.role == 1, lowerModerated));
    items.push_back(MenuItem::makeSeparator());
    MenuItem kick = entry(55312, getLangString(280));
    // Equal standing is not enough: an admin cannot kick an admin.
    kick.disabled = !(ownRole == 3 && theirs < own);
    items.push_back(kick);
    MenuItem ban = entry(55313, getLangString(281));
    ban.disabled = !(own >= 3 && theirs < own && realJidKnown);
    items.push_back(ban);
}

}  // namespace

Vector<MenuItem> contactMenuItems(const RosterElement& c, const MucInfo* room) {
    Vector<MenuItem> items;
    // The caller takes an empty vector as no menu at all.
    if (c.invitation || c.network == kNetworkRoom) {
        return items;
    }
    if (c.network == kNetworkOccupant) {
        if (room == nullptr) {
            return items;
        }
        addHead(items, c);
        addOccupantCommands(items, c, *room);
        return items;
    }
    addHead(items, c);
    items.push_back(MenuItem::makeSeparator());
    items.push_back(entry(55025, String(u"Rename")));
    items.push_back(entry(55016, String(u"Remove...")));
    return items;
}

}  // namespace quorvalen

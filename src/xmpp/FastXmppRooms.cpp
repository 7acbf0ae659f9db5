// Multi-user chat rooms and vCard requests of FastXmpp.

#include "base/XmlEscape.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/PresenceText.h"
#include "xmpp/XmppCodes.h"
#include "xmpp/XmppNamespaces.h"

namespace quorvalen {

namespace {

// Cuts "room@conf/ann" to "room@conf"; an address without a slash comes back whole.
String beforeFirstSlash(const String& jid) {
    int slash = jid.indexOf(String("/"));
    return slash < 0 ? jid : jid.substring(0, slash);
}

// The item is raw XML built by the caller, which must escape its own values; only the room is
// escaped here.
String adminSet(const String& room, const String& id, const String& item) {
    return "<iq id='" + id + "' to='" + xmlEscape(room) + "' type='set'><query xmlns='" + ns::kMucAdmin +
           "'>" + item + "</query></iq>";
}

// The child name is used as the tag and is not escaped, so it must be a fixed element name such as
// "body" or "subject".
String roomMessage(const String& room, const String& child, const String& text) {
    return "<message to='" + xmlEscape(room) + "' type='groupchat' ><" + child + ">" + xmlEscape(text) +
           "</" + child + "></message>";
}

}  // namespace

// An empty password leaves out the password element, which is how joinRoom enters an open room.
bool FastXmpp::joinRoomWithPassword(const String& room, const String& nick, const String& password) {
    {
        // The room is noted before the presence leaves, so isRoomAskedToJoin is already true when
        // the room's first answer arrives. The lock must end with this block, since roomPresence
        // takes the same non-recursive mutex.
        std::lock_guard<std::mutex> hold(mutex_);
        roomsAsked_.insert(bareJid(room));
    }
    String join = "<x xmlns='" + String(ns::kMuc) + "'>";
    if (!password.isEmpty()) {
        join += "<password>" + xmlEscape(password) + "</password>";
    }
    return sendRaw(roomPresence(room, nick, join + "</x>"));
}

bool FastXmpp::changeRoomNick(const String& room, const String& nick) {
    // Without the room's join element: with it, a room takes the presence for a fresh join and sends the
    // subject and the history again.
    return sendRaw(roomPresence(room, nick, String()));
}

// Builds the text without sending it. The join argument is raw XML, empty for a mere change of
// nick. The own status, show value and avatar hash are copied under the lock, so the room sees the
// same values as the last stored presence.
String FastXmpp::roomPresence(const String& room, const String& nick, const String& join) {
    String statusText;
    String photoHash;
    int show = 0;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        statusText = statusText_;
        photoHash = photoHash_;
        show = show_;
    }
    // Never a type: a room is joined by an available presence whatever the own status, and it reveals the
    // user to that room only.
    return "<presence to='" + xmlEscape(room + "/" + nick) + "'>" + join + showElement(show) + "<status>" +
           xmlEscape(statusText) + "</status>" + avatarUpdateElement(photoHash) + capsElement() + "</presence>";
}

// Both the insert and this lookup go through bareJid, so an occupant's address with a nick still
// matches the room that was asked.
bool FastXmpp::isRoomAskedToJoin(const String& from) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return roomsAsked_.count(bareJid(from)) > 0;
}

bool FastXmpp::joinRoom(const String& room, const String& nick) {
    return joinRoomWithPassword(room, nick, String());
}

// The address must carry the nick, as it names the occupant who leaves.
bool FastXmpp::leaveRoom(const String& room, const String& nick) {
    return sendRaw("<presence to='" + xmlEscape(room + "/" + nick) + "' type='unavailable'/>");
}

bool FastXmpp::sendGroupMessage(const String& room, const String& body) {
    return sendRaw(roomMessage(room, String("body"), body));
}

bool FastXmpp::setRoomSubject(const String& room, const String& subject) {
    return sendRaw(roomMessage(room, String("subject"), subject));
}

// Takes the occupant's full address and splits it at the first slash. For "room@conf/ann" the room
// is 9 characters long, so the nick starts at index 10 and is "ann". A nick that itself contains a
// slash stays whole, and an address without one gives an empty nick.
bool FastXmpp::setRoomRole(const String& occupant, int role, const String& reason) {
    String room = beforeFirstSlash(occupant);
    String nick = room.length() < occupant.length() ? occupant.substring(room.length() + 1) : String();
    return sendRaw(adminSet(room, nextId(),
                            "<item nick='" + xmlEscape(nick) + "' role='" + roleToString(role) +
                                "'><reason>" + xmlEscape(reason) + "</reason></item>"));
}

// Affiliations go by the user's jid, unlike roles, which go by nick. The room may be given as an
// occupant address, since anything from the first slash on is cut off.
bool FastXmpp::setRoomAffiliation(const String& room, const String& jid, int affiliation,
                                  const String& reason) {
    return sendRaw(adminSet(beforeFirstSlash(room), nextId(),
                            "<item jid='" + xmlEscape(jid) + "' affiliation='" +
                                affiliationToString(affiliation) + "'><reason>" + xmlEscape(reason) +
                                "</reason></item>"));
}

// Omits the reason element entirely, where setRoomAffiliation would send an empty one. The room is
// used as given, so it must come without a nick.
bool FastXmpp::setRoomAffiliationNoReason(const String& room, const String& jid, int affiliation) {
    return sendRaw(adminSet(
        room, nextId(),
        "<item jid='" + xmlEscape(jid) + "' affiliation='" + affiliationToString(affiliation) + "'/>"));
}

// The affiliation is also handed to addPending, so it is tied to the request's id as well as
// written in the query.
bool FastXmpp::requestRoomAffiliationList(const String& room, int affiliation) {
    return sendRaw("<iq id='" + addPending(kMucAdminList, room, affiliation) + "' to='" + xmlEscape(room) +
                   "' type='get'><query xmlns='" + ns::kMucAdmin + "'><item affiliation='" +
                   affiliationToString(affiliation) + "'/></query></iq>");
}

bool FastXmpp::requestVCard(const String& jid) {
    return sendRaw("<iq to='" + xmlEscape(jid) + "' type='get' id='" + addPending(kVCard, jid) +
                   "'><vCard xmlns='vcard-temp'/></iq>");
}

// Has no "to", so the server answers for the signed-in account itself. The pending entry is given
// an empty address in place of a contact's jid.
bool FastXmpp::requestOwnVCard() {
    return sendRaw("<iq type='get' id='" + addPending(kVCard, String()) +
                   "'><vCard xmlns='vcard-temp'/></iq>");
}

}  // namespace quorvalen

/*
 * Holds nothing but compile-time strings that go over the wire; XML compares namespace names
 * character by character, so altering one changes the protocol spoken with servers and other
 * clients.
 */
#pragma once

namespace quorvalen {

/// XML namespaces of the stanzas the engine reads and writes.
namespace ns {
inline constexpr char kMuc[] = "http://jabber.org/protocol/muc";  ///< and, as a prefix, its "#..." kin
// This and `kMucAdmin` both start with `kMuc`, so a prefix test cannot tell them apart; compare
// the whole string for that.
inline constexpr char kMucOwner[] = "http://jabber.org/protocol/muc#owner";
inline constexpr char kMucAdmin[] = "http://jabber.org/protocol/muc#admin";
inline constexpr char kDiscoInfo[] = "http://jabber.org/protocol/disco#info";
inline constexpr char kDiscoItems[] = "http://jabber.org/protocol/disco#items";
inline constexpr char kChatStates[] = "http://jabber.org/protocol/chatstates";
inline constexpr char kIbb[] = "http://jabber.org/protocol/ibb";
inline constexpr char kSi[] = "http://jabber.org/protocol/si";
inline constexpr char kSiFileTransfer[] = "http://jabber.org/protocol/si/profile/file-transfer";
inline constexpr char kBytestreams[] = "http://jabber.org/protocol/bytestreams";
inline constexpr char kRoster[] = "jabber:iq:roster";
inline constexpr char kSharedStatus[] = "google:shared-status";
inline constexpr char kVersion[] = "jabber:iq:version";
inline constexpr char kLast[] = "jabber:iq:last";
inline constexpr char kTime[] = "jabber:iq:time";
inline constexpr char kPing[] = "urn:xmpp:ping";
inline constexpr char kTransportSubscribe[] = "jabber:iq:subscribe:halvermoss-transport";
inline constexpr char kDataForms[] = "jabber:x:data";
inline constexpr char kDelay[] = "urn:xmpp:delay";
// Marks delayed delivery as `kDelay` does, but with another time format: 20020910T23:08:25 here,
// 2002-09-10T23:08:25Z there.
inline constexpr char kLegacyDelay[] = "jabber:x:delay";
inline constexpr char kStanzaErrors[] = "urn:ietf:params:xml:ns:xmpp-stanzas";
}  // namespace ns

}  // namespace quorvalen

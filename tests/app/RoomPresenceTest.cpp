// An occupant's presence read from literal stanzas: the room's own child wherever it stands, every status
// code, and the room event each presence stands for.
#include "support/StringPrinter.h"

#include "app/ChatLines.h"
#include "app/RoomPresence.h"
#include "base/XmlDocument.h"

#include <gtest/gtest.h>

namespace quorvalen {
namespace {

// Checks the way from an occupant's stanza to a room event: parseRoomPresence reads the XML into a
// RoomPresence, and roomEventOf turns that into a kind and a text for the chat. The first test
// compares the fields read from one full stanza, the second sends a table of short stanzas through
// both steps. parse() is the shared entry and builds the document from a UTF-8 literal, so no
// connection or room is needed. No state passes from one case to the next.
RoomPresence parse(const char* xml) { return parseRoomPresence(XmlDocument(String::fromUtf8(xml))); }

TEST(RoomPresenceTest, TheRoomsChildIsFoundBehindTheAvatarUpdateWithAllItsCodes) {
    // Two "x" children stand here and the avatar's comes first, so a parser that stopped at the
    // first one would find neither item nor codes. The photo hash and the affiliation come from
    // different "x" elements, and both must arrive.
    const RoomPresence p = parse(
        "<presence from='lounge@conf.test/bob'><show>away</show><status>lunch</status><priority>5</priority>"
        "<c ext='voice-v1 pmuc-v1'/>"
        "<x xmlns='vcard-temp:x:update'><photo>ABCDEF0123456789ABCDEF0123456789ABCDEF01</photo></x>"
        "<x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='owner' role='moderator' "
        "jid='bob@example.test/home'/><status code='100'/><status code='110'/></x></presence>");
    EXPECT_EQ(p.presence.from, String(u"lounge@conf.test/bob"));
    // Words become numbers: show "away" gives 3, and further down affiliation "owner" gives 4 and
    // role "moderator" gives 3.
    EXPECT_EQ(p.presence.show, 3);
    EXPECT_EQ(p.presence.status, String(u"lunch"));
    EXPECT_EQ(p.presence.priority, 5);
    EXPECT_TRUE(p.presence.voice);
    // Sent in capitals, expected in small letters, so that the same hash compares equal however a
    // client writes it.
    EXPECT_EQ(p.presence.photoHash, String(u"abcdef0123456789abcdef0123456789abcdef01"));
    EXPECT_EQ(p.affiliation, 4);
    EXPECT_EQ(p.role, 3);
    EXPECT_EQ(p.realJid, String(u"bob@example.test/home"));
    // Both 100 and 110 must be kept. 110 is the one behind isOwn(): in the table below, the rows
    // that carry it are the own ones.
    ASSERT_EQ(p.codes.size(), 2u);
    EXPECT_TRUE(p.isOwn());
}

TEST(RoomPresenceTest, EachPresenceStandsForItsRoomEvent) {
    struct Case {
        const char* name;
        const char* xml;
        int kind;
        // Where it comes from depends on the kind: the real JID for a join, the status for a plain
        // leave, the reason for a ban or kick, the new nick for a nick change.
        const char* text;
        bool own;
    };
    // For an unavailable presence the code picks the kind: 301 banned, 303 nick changed, 307
    // kicked, otherwise left. The order of codes must not matter, so 110 follows 303 in one row
    // and precedes 307 in another.
    const Case cases[] = {
        {"joined, the real JID", "<presence from='r@c/bob'><x xmlns='http://jabber.org/protocol/muc#user'>"
                                 "<item affiliation='member' role='participant' jid='bob@x/y'/></x></presence>",
         ChatLines::Joined, "bob@x/y", false},
        {"joined, anonymous room", "<presence from='r@c/bob'><x xmlns='http://jabber.org/protocol/muc#user'>"
                                   "<item affiliation='none' role='participant'/></x></presence>",
         ChatLines::Joined, "", false},
        {"left, its status", "<presence from='r@c/bob' type='unavailable'><status>bye</status>"
                             "<x xmlns='http://jabber.org/protocol/muc#user'><item role='none'/></x></presence>",
         ChatLines::Left, "bye", false},
        {"left without any x", "<presence from='r@c/bob' type='unavailable'/>", ChatLines::Left, "", false},
        {"banned, the reason", "<presence from='r@c/bob' type='unavailable'>"
                               "<x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='outcast' "
                               "role='none'><reason>spam</reason></item><status code='301'/></x></presence>",
         ChatLines::Banned, "spam", false},
        {"nick changed", "<presence from='r@c/bob' type='unavailable'><x xmlns='http://jabber.org/protocol/muc#user'>"
                         "<item nick='robert'/><status code='303'/><status code='110'/></x></presence>",
         ChatLines::NickChanged, "robert", true},
        {"kicked, the reason", "<presence from='r@c/bob' type='unavailable'><x xmlns='http://jabber.org/protocol/muc#user'>"
                               "<item role='none'><reason>rude</reason></item><status code='307'/></x></presence>",
         ChatLines::Kicked, "rude", false},
        {"kicked without a reason", "<presence from='r@c/bob' type='unavailable'>"
                                    "<x xmlns='http://jabber.org/protocol/muc#user'><item role='none'/>"
                                    "<status code='110'/><status code='307'/></x></presence>",
         ChatLines::Kicked, "", true},
        // The code of the avatar update's "x" or of the join's own "x" means nothing.
        {"codes of another x", "<presence from='r@c/bob' type='unavailable'><status>gone</status>"
                               "<x xmlns='http://jabber.org/protocol/muc'><status code='307'/></x></presence>",
         ChatLines::Left, "gone", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RoomPresence p = parse(c.xml);
        const RoomEventText event = roomEventOf(p);
        EXPECT_EQ(event.kind, c.kind);
        EXPECT_EQ(event.text, String::fromUtf8(c.text));
        EXPECT_EQ(p.isOwn(), c.own);
    }
}

}  // namespace
}  // namespace quorvalen

/*
 * Covers how a contact with several online resources is ranked and called, how contacts are
 * created in the map, and how the counted container shares an element. The ranking tests build
 * contacts through resource() and contactWith() and read the result from sortedResources, voiceJid
 * and videoJid. No connection or event queue takes part; the functions are called directly on
 * elements made here.
 */
#include "support/StringPrinter.h"

#include "app/Contacts.h"
#include "app/RosterElement.h"
#include "xmpp/JidClassification.h"

#include <gtest/gtest.h>

using namespace quorvalen;

namespace {

// One flag sets both voice and video, so a capable resource made here can take either call. The
// default seenAt is the same for all, which leaves ties to be settled by name.
StatusInfo resource(const char16_t* jid, int priority, int show, LocalTime seenAt = 100, bool voice = false) {
    StatusInfo info;
    info.jid = jid;
    info.priority = priority;
    info.show = show;
    info.seenAt = seenAt;
    info.voice = voice;
    info.video = voice;
    return info;
}

// Resources are keyed by full JID, so a JID given twice would keep the last entry alone. The
// element's own voice and video flags are not touched, which lets a test set them apart from the
// resources.
RosterElementContainer contactWith(std::initializer_list<StatusInfo> list) {
    RosterElementContainer contact(new RosterElement);
    contact->jid = u"bob@example.test";
    contact->fullJid = u"bob@example.test";
    contact->resources = std::make_unique<std::map<String, StatusInfo>>();
    for (const StatusInfo& info : list) {
        (*contact->resources)[info.jid] = info;
    }
    return contact;
}

TEST(RosterElementTest, BestResourceByPriorityShowTimeAndName) {
    struct Case {
        const char* what;
        StatusInfo a;
        StatusInfo b;
        const char16_t* best;
    };
    // Each row changes one thing and holds the earlier criteria equal, apart from the first, where
    // priority and show pull in opposite directions: "chat" (4) ranks above "away" (3), yet
    // priority 5 wins against 0.
    const Case cases[] = {
        {"priority beats show: 5 away is 5600, 0 chat is 900", resource(u"b@x/away", 5, 3),
         resource(u"b@x/chat", 0, 4), u"b@x/away"},
        {"same key: stored later wins", resource(u"b@x/z", 1, 1, 200), resource(u"b@x/a", 1, 1, 300),
         u"b@x/a"},
        {"same key and time: later name wins", resource(u"b@x/a", 1, 1), resource(u"b@x/b", 1, 1), u"b@x/b"},
        {"negative priority loses to 0", resource(u"b@x/neg", -1, 1), resource(u"b@x/zero", 0, 0),
         u"b@x/zero"},
        {"show order: dnd over away", resource(u"b@x/dnd", 0, 2), resource(u"b@x/away", 0, 3), u"b@x/dnd"},
        {"xa over unknown show", resource(u"b@x/xa", 0, 5), resource(u"b@x/odd", 0, 9), u"b@x/xa"},
    };
    for (const Case& c : cases) {
        RosterElementContainer contact = contactWith({c.a, c.b});
        // The order is ascending: the best resource is at the back, not the front.
        Vector<StatusInfo> sorted = sortedResources(contact.get());
        ASSERT_EQ(sorted.size(), 2u) << c.what;
        EXPECT_EQ(sorted.back().jid, String(c.best)) << c.what;
        // The sort sees map positions, not the stored order field.
        EXPECT_EQ(sorted.front().order + sorted.back().order, 1) << c.what;
    }
}

TEST(RosterElementTest, CallTargetsPickTheBestCapableResource) {
    EXPECT_TRUE(voiceJid(nullptr).isEmpty());
    EXPECT_TRUE(sortedResources(nullptr).empty());

    // With no resources known, the element itself is the call target: its own voice flag decides,
    // and fullJid is the address. Before the flag is set the answer is empty.
    RosterElementContainer bare(new RosterElement);
    bare->fullJid = u"carol@example.test/phone";
    EXPECT_TRUE(voiceJid(bare.get()).isEmpty());
    bare->voice = true;
    EXPECT_EQ(voiceJid(bare.get()), String(u"carol@example.test/phone"));
    bare->resources = std::make_unique<std::map<String, StatusInfo>>();  // empty map: the same
    EXPECT_EQ(voiceJid(bare.get()), String(u"carol@example.test/phone"));
    // The voice flag does not stand in for video; each kind of call checks its own.
    EXPECT_TRUE(videoJid(bare.get()).isEmpty());

    // The best resource cannot take calls: the next best that can.
    RosterElementContainer bob =
        contactWith({resource(u"b@x/desk", 10, 1, 100, false), resource(u"b@x/laptop", 5, 1, 100, true),
                     resource(u"b@x/old", 1, 1, 100, true)});
    // The desk has priority 10 but takes no calls, so it is passed over. Of the two that can, the
    // laptop's 5 beats the old client's 1.
    EXPECT_EQ(voiceJid(bob.get()), String(u"b@x/laptop"));
    EXPECT_EQ(videoJid(bob.get()), String(u"b@x/laptop"));
    // Resources known, none can: empty, even with the element's own flag set.
    RosterElementContainer dave = contactWith({resource(u"d@x/a", 0, 1)});
    dave->voice = true;
    EXPECT_TRUE(voiceJid(dave.get()).isEmpty());
    // A gateway user's resources take voice calls without saying so: the best, unless one says so.
    RosterElementContainer phone = contactWith({resource(u"+1555@gw/a", 0, 1), resource(u"+1555@gw/b", 5, 1)});
    // The network alone changes the rule. Neither resource has the voice flag, so the better one,
    // "b" with priority 5, is taken. Video has no such fallback.
    phone->network = network::kTelephone;
    EXPECT_EQ(voiceJid(phone.get()), String(u"+1555@gw/b"));
    EXPECT_TRUE(videoJid(phone.get()).isEmpty());
    (*phone->resources)[u"+1555@gw/a"].voice = true;
    // A resource that says it takes voice goes before a better ranked one that does not: "a" has
    // priority 0 and still wins over "b" with 5.
    EXPECT_EQ(voiceJid(phone.get()), String(u"+1555@gw/a"));
}

TEST(RosterElementTest, FindOrCreateContactKeysByLowerBareJid) {
    ContactMap contacts;
    // Counts the runs of the name callback, to show that a lookup which finds the contact does not
    // ask for a name again.
    int names = 0;
    auto displayName = [&names](const String& bare) {
        ++names;
        return bare + u"!";
    };
    RosterElement* made = findOrCreateContact(contacts, u"Bob@Example.TEST/Home", displayName, 6);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->jid, String(u"bob@example.test"));
    // The map key and jid are bare and in lower case, while fullJid keeps the address as it was
    // given, with case and resource.
    EXPECT_EQ(made->fullJid, String(u"Bob@Example.TEST/Home"));
    EXPECT_EQ(made->name, String(u"bob@example.test!"));
    EXPECT_TRUE(made->notInRoster);
    EXPECT_EQ(made->network, -1);
    // The 6 passed in wraps to 2 (6 modulo 4); clamping would have given 3.
    EXPECT_EQ(made->colorIndex, 2);  // kept to 0..3
    EXPECT_EQ(made->refCount(), 1);  // the map's reference only
    // Another resource and another case lead to the same element, and the colour index 0 passed
    // here is not what decides the match.
    EXPECT_EQ(findOrCreateContact(contacts, u"bob@example.test/work", displayName, 0), made);
    EXPECT_EQ(contacts.size(), 1u);
    EXPECT_EQ(names, 1);
}

TEST(RosterElementTest, ContainerSharesAndReleases) {
    // The inner block makes a copy and a map key, both holding the element. Leaving the block must
    // release them all, which brings the count back to 1.
    RosterElementContainer first(new RosterElement);
    {
        RosterElementContainer second = first;
        EXPECT_EQ(first->refCount(), 2);
        std::map<RosterElementContainer, int> byIdentity;
        byIdentity[first] = 1;
        byIdentity[second] = 2;  // same element: same key
        EXPECT_EQ(byIdentity.size(), 1u);
    }
    EXPECT_EQ(first->refCount(), 1);
}

}  // namespace

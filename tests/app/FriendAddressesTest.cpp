// The add-friends dialog's rules without a window: the addresses read from the entry, what the entry shows
// and the confirmation page's text.
#include "support/StringPrinter.h"

#include "app/FriendAddresses.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvalen;

namespace {

ServiceEndpoints endpoints() {
    ServiceEndpoints names;
    names.googleMailDomain = u"mail.example";
    names.serviceDomain = u"service.example";
    return names;
}

std::vector<String> parsed(const char16_t* text, bool googleTalk) {
    const Vector<String> addresses = parseFriendAddresses(text, googleTalk, endpoints());
    return std::vector<String>(addresses.begin(), addresses.end());
}

TEST(FriendAddressesTest, AddressesAreReadPieceByPieceAndOneBadPieceEmptiesTheList) {
    struct Case {
        const char16_t* text;
        bool googleTalk;
        std::vector<String> addresses;
    };
    const Case cases[] = {
        {u"bob, carol@example.org", true, {u"bob@mail.example", u"carol@example.org"}},
        // Without Google's domain a bare name has nothing after its "@", so nothing goes on.
        {u"bob, carol@example.org", false, {}},
        {u" bob@example.org ", false, {u"bob@example.org"}},
        {u",,bob@example.org,,  ,carol@example.org,", false, {u"bob@example.org", u"carol@example.org"}},
        {u"bob@example.org, bob@example.org", false, {u"bob@example.org", u"bob@example.org"}},
        {u"bob@example.org, jo hn@example.org", false, {}},
        {u"jo hn@example.org, bob@example.org", true, {}},
        {u"bob@example.org\ncarol@example.org", false, {}},
        {u"bob@example.org/home", false, {}},
        // Nothing after the "@" is no domain: Google's on a Google Talk account, else none.
        {u"bob@", true, {u"bob@mail.example"}},
        {u"bob@", false, {}},
        {u"", false, {}},
        {u" , ", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.text).toUtf8() + (c.googleTalk ? " (Google Talk)" : ""));
        EXPECT_EQ(parsed(c.text, c.googleTalk), c.addresses);
    }
}

TEST(FriendAddressesTest, TheEntryShowsTheAddressesOrAnExample) {
    EXPECT_EQ(friendAddressesEntry(u"", {}, false, endpoints()), String(u"user@service.example"));
    EXPECT_EQ(friendAddressesEntry(u"  ", {}, true, endpoints()), String(u"user@mail.example"));
    EXPECT_EQ(
        friendAddressesEntry(u"bob@example.org", Vector<String>(std::vector<String>{u"bob@example.org"}),
                             true, endpoints()),
        String(u"bob@example.org"));
    // Several stay as they are: in their place an example would be what Next invites.
    const Vector<String> two(std::vector<String>{u"bob@example.org", u"carol@example.org"});
    EXPECT_EQ(friendAddressesEntry(u"bob@example.org,carol@example.org", two, false, endpoints()),
              String(u"bob@example.org, carol@example.org"));
    EXPECT_EQ(parseFriendAddresses(
                  friendAddressesEntry(u"bob@example.org,carol@example.org", two, false, endpoints()), false,
                  endpoints()),
              two);
    // A text that holds no valid address stays for the user to complete, never replaced by the example.
    EXPECT_EQ(friendAddressesEntry(u" bob ", {}, false, endpoints()), String(u"bob"));
    EXPECT_EQ(friendAddressesEntry(u"bob@example.org, jo hn", {}, false, endpoints()),
              String(u"bob@example.org, jo hn"));
    EXPECT_TRUE(addFriendsHint(endpoints()).startsWith(u"Or enter your phone contact in format "
                                                       u"+91XXXXXXXXXX@service.example, where"));
}

TEST(FriendAddressesTest, TheConfirmationCountsThePeopleInvited) {
    EXPECT_EQ(friendsInvitedText(1),
              String(u"Hooray! One person will be added to your Quorvalen contact list.\n\nOnce they accept your "
                     u"invitation, you will see a colored ball icon next to their name that shows when they are "
                     u"online and available to talk.\n\nHappy talking!"));
    EXPECT_EQ(friendsInvitedText(3),
              String(u"Hooray! 3 people will be added to your Quorvalen contact list.\n\nOnce they accept your "
                     u"invitation and download Quorvalen, you will see a colored ball icon next to their name "
                     u"that shows when they are online and available to talk.\n\nHappy talking!"));
}

}  // namespace

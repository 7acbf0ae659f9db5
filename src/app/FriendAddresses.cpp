/*
 * Turns the text typed in the add-friends dialog into addresses and builds the texts its pages
 * show. parseFriendAddresses gives the list, and friendAddressesEntry turns that list, or the raw
 * text when it is empty, back into what the edit shows.
 */
#include "app/FriendAddresses.h"

#include "base/JidText.h"
#include "base/TextUtils.h"

namespace quorvalen {

Vector<String> parseFriendAddresses(const String& text, bool googleTalk, const ServiceEndpoints& endpoints) {
    Vector<String> addresses;
    for (const String& piece : splitString(text, u",")) {
        const String address = piece.trim();
        if (address.isEmpty()) {
            continue;
        }
        String domain = jidDomain(address);
        if (domain.isEmpty() && googleTalk) {
            domain = endpoints.googleMailDomain;
        }
        // Put together again from node and domain, so a domain filled in above is included.
        // Without one the candidate ends in "@" and isValidJid decides on it.
        const String candidate = jidNode(address) + u"@" + domain;
        if (!isValidJid(candidate)) {
            return {};
        }
        addresses.push_back(candidate);
    }
    return addresses;
}

String exampleFriendAddress(bool googleTalk, const ServiceEndpoints& endpoints) {
    // The parentheses are needed: + binds tighter than ?:, so without them the joined string would
    // become the condition.
    return String(u"user@") + (googleTalk ? endpoints.googleMailDomain : endpoints.serviceDomain);
}

String friendAddressesEntry(const String& text, const Vector<String>& addresses, bool googleTalk,
                            const ServiceEndpoints& endpoints) {
    if (addresses.empty()) {
        // A name typed into the search box is what the user meant to add: an example in its place loses it.
        const String typed = text.trim();
        return typed.isEmpty() ? exampleFriendAddress(googleTalk, endpoints) : typed;
    }
    // Several addresses stay what they are: an example in their place would be what Next invites.
    String entry;
    for (const String& address : addresses) {
        entry += entry.isEmpty() ? address : u", " + address;
    }
    return entry;
}

String addFriendsHint(const ServiceEndpoints& endpoints) {
    // Starting with a String makes each + join text; two bare literals could not be added.
    return String(u"Or enter your phone contact in format +91XXXXXXXXXX@") + endpoints.serviceDomain +
           u", where +91XXXXXXXXXX is a phone number begining with country core (+91 is for India in this "
           u"example).\n\nTo add more than one person at a time, separate the addresses with a comma.";
}

String friendsInvitedText(int count) {
    // Only 1 takes this text; 0 would go to the plural one below and read "0 people".
    if (count == 1) {
        return u"Hooray! One person will be added to your Quorvalen contact list.\n\nOnce they accept your "
               u"invitation, you will see a colored ball icon next to their name that shows when they are "
               u"online and available to talk.\n\nHappy talking!";
    }
    return String(u"Hooray! ") + String::number(count) +
           u" people will be added to your Quorvalen contact list.\n\nOnce they accept your invitation and "
           u"download Quorvalen, you will see a colored ball icon next to their name that shows when they are "
           u"online and available to talk.\n\nHappy talking!";
}

}  // namespace quorvalen

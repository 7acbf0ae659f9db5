/*
 * Translates XMPP words for subscriptions, affiliations and roles into integer codes, and reads
 * the code out of an error element. For affiliations and roles each code obtained from a word is
 * also turned back into a word, while subscriptions are checked in one direction only. The error
 * cases start as XML text, which is parsed before the code is looked up.
 */
#include "xmpp/XmppCodes.h"
#include "xmpp/StanzaErrorCode.h"

#include "base/XmlDocument.h"

#include <gtest/gtest.h>

namespace {

using quorvalen::String;

// Every word maps to its code and back; words are exact (no case folding), anything else is 0 / "none".
TEST(XmppCodesTest, WordsAndCodes) {
    const std::pair<const char16_t*, int> subscriptions[] = {
        {u"both", 3}, {u"to", 2}, {u"from", 1}, {u"remove", 4}, {u"none", 0}, {u"Both", 0}, {u"", 0}};
    for (const auto& [word, code] : subscriptions) {
        EXPECT_EQ(quorvalen::subscriptionFromString(word), code) << String(word).toUtf8();
    }
    const std::pair<const char16_t*, int> affiliations[] = {{u"owner", 4},   {u"admin", 3}, {u"member", 2},
                                                            {u"outcast", 1}, {u"none", 0},  {u"Owner", 0}};
    for (const auto& [word, code] : affiliations) {
        EXPECT_EQ(quorvalen::affiliationFromString(word), code) << String(word).toUtf8();
        // Code 0 stands for both "none" and an unknown word, so the way back can't restore the
        // latter: "Owner" gives 0 and returns as "none", while "owner" gives 4 and returns
        // unchanged.
        EXPECT_EQ(quorvalen::affiliationToString(code).toUtf8(), code == 0 ? "none" : String(word).toUtf8());
    }
    const std::pair<const char16_t*, int> roles[] = {
        {u"moderator", 3}, {u"participant", 2}, {u"visitor", 1}, {u"none", 0}, {u"Visitor", 0}};
    for (const auto& [word, code] : roles) {
        EXPECT_EQ(quorvalen::roleFromString(word), code) << String(word).toUtf8();
        EXPECT_EQ(quorvalen::roleToString(code).toUtf8(), code == 0 ? "none" : String(word).toUtf8());
    }
    // Affiliation codes run from 0 to 4, so -1 and 5 lie just outside the range on either side.
    for (int code : {-1, 5, 100}) {
        EXPECT_EQ(quorvalen::affiliationToString(code).toUtf8(), "none") << code;
    }
    // Roles end at 3, so 4, which is a valid affiliation, must already give "none" here.
    for (int code : {-1, 4, 100}) {
        EXPECT_EQ(quorvalen::roleToString(code).toUtf8(), "none") << code;
    }
}

// An error's code is its own attribute first, else the legacy code of its defined condition.
TEST(XmppCodesTest, StanzaErrorCodes) {
    // The first three rows share the conflict condition: the attribute 401 wins over it, and
    // without an attribute it supplies 409. An unknown condition in the stanza error namespace
    // falls back to 500, whereas a conflict element from another namespace yields no code.
    const std::pair<const char*, const char*> errors[] = {
        {"<error code='409' type='cancel'><conflict xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", "409"},
        {"<error code='401'><conflict xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", "401"},
        {"<error type='cancel'><conflict xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", "409"},
        {"<error type='auth'><not-authorized xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", "401"},
        {"<error type='auth'><forbidden xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", "403"},
        {"<error type='cancel'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", "404"},
        {"<error type='auth'><registration-required xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", "407"},
        {"<error type='wait'><service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", "503"},
        // The text and an application condition come before the defined one; a foreign element is no condition.
        {"<error type='modify'><text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>x</text><own xmlns='urn:x'/>"
         "<not-acceptable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         "406"},
        {"<error type='cancel'><conflict xmlns='urn:x'/></error>", ""},
        {"<error type='cancel'><no-such-condition xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", "500"},
        {"<error/>", ""},
    };
    for (const auto& [xml, code] : errors) {
        // The code is compared as text, which lets an empty string stand for an error that carries
        // neither an attribute nor a condition.
        EXPECT_EQ(quorvalen::stanzaErrorCode(quorvalen::XmlDocument(String::fromUtf8(xml))).toUtf8(), code) << xml;
    }
}

}  // namespace

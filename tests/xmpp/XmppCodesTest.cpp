#include "xmpp/XmppCodes.h"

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
        EXPECT_EQ(quorvalen::affiliationToString(code).toUtf8(), code == 0 ? "none" : String(word).toUtf8());
    }
    const std::pair<const char16_t*, int> roles[] = {
        {u"moderator", 3}, {u"participant", 2}, {u"visitor", 1}, {u"none", 0}, {u"Visitor", 0}};
    for (const auto& [word, code] : roles) {
        EXPECT_EQ(quorvalen::roleFromString(word), code) << String(word).toUtf8();
        EXPECT_EQ(quorvalen::roleToString(code).toUtf8(), code == 0 ? "none" : String(word).toUtf8());
    }
    for (int code : {-1, 5, 100}) {
        EXPECT_EQ(quorvalen::affiliationToString(code).toUtf8(), "none") << code;
    }
    for (int code : {-1, 4, 100}) {
        EXPECT_EQ(quorvalen::roleToString(code).toUtf8(), "none") << code;
    }
}

}  // namespace

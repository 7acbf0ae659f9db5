/*
 * Sorts JIDs into network codes, shortens them for display and compares them in pairs, with each
 * behaviour driven by a table of inputs and expected results. The classification and display
 * checks read default-constructed connection settings, so their rows depend on the default domain
 * names and change with them. The comparison takes no settings.
 */
#include "xmpp/JidClassification.h"

#include <gtest/gtest.h>

namespace {

using quorvalen::String;
using quorvalen::XmppConnectionSettings;
namespace network = quorvalen::network;

TEST(JidClassificationTest, NetworkOfAJid) {
    const XmppConnectionSettings names;
    const std::pair<const char16_t*, int> cases[] = {
        // A client of this program, by its resource, whatever the domain.
        {u"bob@gmail.com/quorvalen-Linux_1.0.0_x", network::kQuorvalen},
        {u"bob@msn.quorvalen.example/quorvalen", network::kQuorvalen},
        // Users of a transport and the transport itself; its domain must match in full.
        {u"bob%hotmail.com@msn.quorvalen.example", network::kMsn},
        {u"msn.quorvalen.example", network::kMsn},
        {u"MSN.Quorvalen.example/res", network::kMsn},
        {u"12345@icq.quorvalen.example", network::kIcq},
        {u"bob@yahoo.quorvalen.example", network::kYahoo},
        {u"aim.quorvalen.example", network::kAim},
        {u"bob@msn.com", network::kOther},
        {u"bob@icqfan.org", network::kOther},
        {u"bob@yahoo.quorvalen.example.evil", network::kOther},
        {u"bob@aimless.example.org", network::kOther},
        // Gizmo Project users by the end of the domain.
        {u"bob@chat.gizmoproject.com", network::kGizmo},
        // Google users by the exact domain, or the resource of Google's own client.
        {u"bob@gmail.com", network::kGoogle},
        {u"bob@GoogleMail.com/res", network::kGoogle},
        {u"bob@gmail.com.evil.org", network::kOther},
        {u"bob@example.org/Talk.v104", network::kGoogle},
        {u"bob@example.org/talk.v104", network::kOther},
        // Telephone numbers, and anyone else, at the gateway domain.
        {u"+4930123@quorvalen.example", network::kTelephone},
        {u"4930123@quorvalen.example/Halvermoss", network::kTelephone},
        {u"@quorvalen.example", network::kTelephone},
        {u"bob@quorvalen.example", network::kGateway},
        {u"bob@example.org", network::kOther},
        {u"example.org", network::kOther},
        {u"", network::kOther},
    };
    for (const auto& [jid, code] : cases) {
        EXPECT_EQ(quorvalen::jidNetwork(jid, names), code) << String(jid).toUtf8();
    }

    // The names are settings: an unset one matches nothing, not every JID.
    XmppConnectionSettings unset;
    unset.msnTransport = String();
    // The Gizmo domain is compared with the end of the JID's domain, and every string ends with
    // the empty string, so an unset name has to be ruled out before comparing.
    unset.gizmoDomain = String();
    unset.gatewayDomain = String();
    EXPECT_EQ(quorvalen::jidNetwork(u"example.org", unset), network::kOther);
    EXPECT_EQ(quorvalen::jidNetwork(u"bob@example.org", unset), network::kOther);
    unset.gatewayDomain = u"phone.test";
    EXPECT_EQ(quorvalen::jidNetwork(u"555@phone.test", unset), network::kTelephone);
}

TEST(JidClassificationTest, DisplayNameOfAJid) {
    const XmppConnectionSettings names;
    struct Case {
        const char16_t* jid;
        bool googleAccount;
        const char* shown;
    };
    const Case cases[] = {
        {u"bob@gmail.com", true, "bob"},
        {u"bob@gmail.com", false, "bob@gmail.com"},
        {u"bob@googlemail.com", false, "bob"},
        {u"bob@googlemail.com", true, "bob"},
        {u"bob@Gmail.com", true, "bob@Gmail.com"},
        {u"bob@gmail.com/res", true, "bob@gmail.com/res"},
        {u"bob@example.org", true, "bob@example.org"},
        {u"gmail.com", true, "gmail.com"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quorvalen::jidDisplayName(c.jid, c.googleAccount, names).toUtf8(), c.shown)
            << String(c.jid).toUtf8() << " " << c.googleAccount;
    }
}

TEST(JidClassificationTest, SameJid) {
    // Case is ignored up to the slash but counts in the resource: Home and home differ. A bare JID
    // never equals a full one.
    const std::tuple<const char16_t*, const char16_t*, bool> cases[] = {
        {u"Bob@Example.org", u"bob@example.org", true},
        {u"bob@example.org/Home", u"BOB@example.org/Home", true},
        {u"bob@example.org/home", u"bob@example.org/Home", false},
        {u"bob@example.org", u"bob@example.org/home", false},
        {u"bob@example.org", u"", false},
        {u"", u"", true},
    };
    for (const auto& [a, b, same] : cases) {
        EXPECT_EQ(quorvalen::sameJid(a, b), same) << String(a).toUtf8() << " " << String(b).toUtf8();
        // The swapped call checks that the argument order doesn't matter.
        EXPECT_EQ(quorvalen::sameJid(b, a), same);
    }
}

}  // namespace

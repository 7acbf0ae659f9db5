#include "xmpp/FastXmpp.h"

#include <gtest/gtest.h>

namespace {

using quorvalen::FastXmpp;
using quorvalen::String;

struct AccountCase {
    const char16_t* account;
    const char16_t* username;
    bool registration;
    const char* user;
    const char* domain;
};

// The user and domain a connection signs in with, from the username and the account type's fixed domain;
// a registration or recovery exchange goes to the registration domain.
TEST(FastXmppTest, UserAndDomainFollowTheAccountType) {
    const AccountCase cases[] = {
        {u"Jabber", u"Alice@Example.org", false, "Alice", "Example.org"},
        {u"Jabber", u"alice", false, "alice", ""},
        {u"Jabber", u"a@b@c", false, "a", "b@c"},
        {u"Google Talk", u"alice", false, "alice", "gmail.com"},
        {u"Google Talk", u"alice@example.com", false, "alice", "example.com"},
        {u"Quorvalen", u"alice@elsewhere.org", false, "alice", "quorvalen.example"},
        {u"Register new Quorvalen account", u"alice", false, "alice", "quorvalen.example"},
        {u"Gizmo Project", u"alice@x", false, "alice", "chat.gizmoproject.com"},
        {u"Jabber", u"alice@example.org", true, "alice", "register.example"},
    };
    for (const AccountCase& c : cases) {
        quorvalen::XmppConnectionSettings settings;
        settings.account = c.account;
        settings.username = c.username;
        settings.registrationRequested = c.registration;
        settings.registrationDomain = u"register.example";
        FastXmpp engine(nullptr, String(u"tls_always"), false, settings);
        EXPECT_EQ(engine.getUser().toUtf8(), c.user) << String(c.username).toUtf8();
        EXPECT_EQ(engine.getDomain().toUtf8(), c.domain) << String(c.username).toUtf8();
    }
}

TEST(FastXmppTest, StartsAvailableWithNothingBound) {
    FastXmpp engine(nullptr, String(u"tls_always"), false, quorvalen::XmppConnectionSettings());
    EXPECT_EQ(engine.getShow(), 1);
    EXPECT_EQ(engine.getPriority(), 100);
    EXPECT_TRUE(engine.getFullJid().isEmpty());
    EXPECT_TRUE(engine.getStatusText().isEmpty());
    EXPECT_EQ(engine.nextId().toUtf8(), "1");
    EXPECT_EQ(engine.nextId().toUtf8(), "2");
    EXPECT_EQ(quorvalen::bareJid(u"Alice@Example.ORG/Res/x").toUtf8(), "alice@example.org");
    EXPECT_EQ(quorvalen::bareJid(u"room@conf").toUtf8(), "room@conf");
}

// The ids of requests whose answers are matched carry a random prefix of their engine before the number
// that the plain ids count with, so another party cannot guess them.
TEST(FastXmppTest, PendingIdsCarryARandomPrefix) {
    FastXmpp one(nullptr, String(u"tls_always"), false, quorvalen::XmppConnectionSettings());
    FastXmpp two(nullptr, String(u"tls_always"), false, quorvalen::XmppConnectionSettings());
    const std::string first = one.addPending(FastXmpp::kVCard, u"bob@localhost").toUtf8();
    const std::string other = two.addPending(FastXmpp::kVCard, u"bob@localhost").toUtf8();
    ASSERT_EQ(first.size(), 11u);
    EXPECT_EQ(first.back(), '1');
    EXPECT_NE(first.substr(0, 10), other.substr(0, 10));
    EXPECT_EQ(one.nextId().toUtf8(), "2");
    EXPECT_EQ(one.addPending(FastXmpp::kDiscoInfo, u"").toUtf8(), first.substr(0, 10) + "3");
    EXPECT_EQ(one.takePending(String::fromUtf8(first), u"bob@localhost"), FastXmpp::kVCard);
}

}  // namespace

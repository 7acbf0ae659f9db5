/*
 * Tables of addresses go through the functions that split a JID and those that judge one. The
 * splitters accept malformed or empty text and still give an answer, while the validators refuse
 * it, so a successful split proves nothing about validity.
 */
#include "base/JidText.h"
#include "base/String.h"

#include <gtest/gtest.h>

using namespace quorvalen;

namespace {

TEST(JidTextTest, Parts) {
    struct Case {
        std::u16string jid, node, domain, resource, bare;
    };
    // The domain keeps the resource: user@host/res gives host/res, and stripResource is what drops
    // it. Without an @ the whole text is the node and the domain is empty, so host/a/b has the
    // node host/a/b.
    const Case cases[] = {
        {u"user@host/res", u"user", u"host/res", u"res", u"user@host"},
        {u"host/a/b", u"host/a/b", u"", u"a/b", u"host"},
        {u"room@conf/nick@x", u"room", u"conf/nick@x", u"nick@x", u"room@conf"},
        {u"Us\u00e9r@Host", u"Us\u00e9r", u"Host", u"", u"Us\u00e9r@Host"},
        {u"", u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.jid).toUtf8());
        EXPECT_EQ(jidNode(String(c.jid)).units(), c.node);
        EXPECT_EQ(jidDomain(String(c.jid)).units(), c.domain);
        EXPECT_EQ(jidResource(String(c.jid)).units(), c.resource);
        EXPECT_EQ(stripResource(String(c.jid)).units(), c.bare);
    }
}

TEST(JidTextTest, Validity) {
    const std::pair<std::u16string, bool> jids[] = {
        {u"first.last+tag@host-1", true},
        {u"a%b#c@host", true},
        {u"a_b@h.example.org", true},
        {u"user@host/res", false},
        {u"@host", false},
        {u"user@", false},
        {u"user", false},
        {u"us er@host", false},
        {u"a@b@c", false},
        {u"us\u00e9r@host", false},
        {u"user@h_st", false},
        {u"", false},
    };
    for (const auto& [jid, valid] : jids) {
        EXPECT_EQ(isValidJid(String(jid)), valid) << String(jid).toUtf8();
    }
    // User names are narrower than the node of a JID: a+b fails here although first.last+tag
    // passes above.
    const std::pair<std::u16string, bool> names[] = {
        {u"a.b_c-d", true}, {u"a%b#c", true}, {u"a+b", false}, {u"", false}, {u"a b", false}, {u"a@b", false},
    };
    for (const auto& [name, valid] : names) {
        EXPECT_EQ(isValidUserName(String(name)), valid) << String(name).toUtf8();
    }
}

}  // namespace

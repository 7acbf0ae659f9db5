/*
 * Table-driven checks of the sign-in rules, run without a window: which logins an account type
 * accepts, how a typed username is completed, and which texts and links go with the type. The
 * account type is passed as its display string, and one shared set of endpoints supplies the
 * domains. The tests keep no state between them, so they can run in any order.
 */
#include "support/StringPrinter.h"

#include "app/LoginRules.h"

#include <gtest/gtest.h>

using namespace quorvalen;

namespace {

// Left at its defaults, so the domains expected below, quorvalen.example and gmail.com, are the
// defaults of ServiceEndpoints; changing those breaks the rows that spell them out.
const ServiceEndpoints kEndpoints;

TEST(LoginRulesTest, AcceptableLoginsByAccountType) {
    struct Case {
        const char16_t* account;
        const char16_t* login;
        bool valid;
    };
    // The same login can pass for one type and fail for another: a bare "alice" is enough for
    // Google Talk, while Jabber needs a name and a domain, with no resource after it.
    const Case cases[] = {
        {u"Quorvalen", u"alice", true},
        {u"Quorvalen", u"alice@quorvalen.example", true},
        {u"Quorvalen", u"alice@example.test", false},
        {u"Quorvalen", u"alice@QUORVALEN.EXAMPLE", false},  // an exact comparison
        {u"Register new Quorvalen account", u"alice@example.test", false},
        {u"Register new Quorvalen account", u"alice", true},
        {u"Google Talk", u"alice", true},
        {u"Google Talk", u"alice@example.test", true},
        {u"Jabber", u"alice", false},
        {u"Jabber", u"alice@example.test", true},
        {u"Jabber", u"alice@example.test/home", false},
        {u"Jabber", u"@example.test", false},
        {u"Gizmo Project", u"alice", true},
        {u"Quorvalen", u"", false},
        {u"Quorvalen", u"al ice", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidLoginForAccount(c.login, c.account, kEndpoints), c.valid)
            << String(c.account).toUtf8() << " / " << String(c.login).toUtf8();
    }
    // A valid login is not enough while the second argument is empty, and filling that argument
    // does not rescue a login the account type refuses, as the bare name under Jabber shows.
    EXPECT_FALSE(canSignIn(u"alice", u"", u"Quorvalen", kEndpoints));
    EXPECT_TRUE(canSignIn(u"alice", u"x", u"Quorvalen", kEndpoints));
    EXPECT_FALSE(canSignIn(u"alice", u"x", u"Jabber", kEndpoints));
}

TEST(LoginRulesTest, CompletingTheUsername) {
    struct Case {
        const char16_t* account;
        const char16_t* typed;
        const char16_t* text;
        int hint;
    };
    // Completion and hint are independent: "al ice" gains "@gmail.com" and still yields 121. Hint
    // 0 means no complaint, not a valid login, since empty text yields 0 too. A lone "@" is not
    // completed.
    const Case cases[] = {
        {u"Quorvalen", u"alice", u"alice@quorvalen.example", 0},
        {u"Quorvalen", u"alice@example.test", u"alice@example.test", 120},
        {u"Google Talk", u"alice", u"alice@gmail.com", 0},
        {u"Google Talk", u"al ice", u"al ice@gmail.com", 121},
        {u"Jabber", u"alice", u"alice", 119},
        {u"Jabber", u"alice@example.test", u"alice@example.test", 0},
        {u"Gizmo Project", u"alice", u"alice", 0},
        {u"Quorvalen", u"", u"", 0},
        {u"Quorvalen", u"@", u"@", 120},
    };
    for (const Case& c : cases) {
        const UsernameCompletion done = completeUsername(c.typed, c.account, kEndpoints);
        EXPECT_EQ(done.text, String(c.text))
            << String(c.account).toUtf8() << " / " << String(c.typed).toUtf8();
        EXPECT_EQ(done.hint, c.hint) << String(c.account).toUtf8() << " / " << String(c.typed).toUtf8();
    }
}

TEST(LoginRulesTest, TextsByAccountType) {
    EXPECT_EQ(usernameLabelTextNumber(u"Google Talk"), 127);
    EXPECT_EQ(usernameLabelTextNumber(u"Jabber"), 106);
    EXPECT_EQ(usernameLabelTextNumber(u"Quorvalen"), 128);
    // An account type without a label text of its own yields 0.
    EXPECT_EQ(usernameLabelTextNumber(u"Gizmo Project"), 0);
    EXPECT_EQ(accountLinkSuffix(u"Quorvalen"), String(u" Quorvalen"));
    EXPECT_EQ(accountLinkSuffix(u"Jabber"), String(u" Jabber"));
    EXPECT_EQ(accountLinkSuffix(u"Google Talk"), String(u" Gmail"));
    EXPECT_EQ(accountLinkSuffix(u"Register new Quorvalen account"), String(u" Gmail"));
    EXPECT_TRUE(offersAccountLinks(u"Jabber"));
    EXPECT_FALSE(offersAccountLinks(u"Google Talk"));
}

}  // namespace

// Reading the own service's server addresses out of the pages that publish them.
#include "support/StringPrinter.h"

#include "app/AddressListFetch.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvalen;

namespace {

TEST(AddressListParsing, TokensEndingInASpaceUntilTheFirstBadOne) {
    struct Case {
        const char* name;
        const char16_t* reply;
        Vector<QuorvalenIp> found;
    };
    const std::vector<Case> cases = {
        {"tags become spaces",
         u"<p>addresses: 192.0.2.10:5223<br>192.0.2.11</p>",
         {{u"192.0.2.10", u"5223"}, {u"192.0.2.11", u"443"}}},
        {"the last one has nothing after it", u"addresses: 192.0.2.10 192.0.2.11", {{u"192.0.2.10", u"443"}}},
        {"a host name ends the section",
         u"addresses: 192.0.2.10 xmpp.example.test 192.0.2.11 ",
         {{u"192.0.2.10", u"443"}}},
        {"one address with two ports",
         u"addresses: 192.0.2.10:5222 192.0.2.10:5223 ",
         {{u"192.0.2.10", u"5222"}}},
        {"a port with a leading zero", u"addresses: 192.0.2.10:05222 192.0.2.11 ", {}},
        {"a port past 65535", u"addresses: 192.0.2.10:70000 192.0.2.11 ", {}},
        {"port 0", u"addresses: 192.0.2.10:0 ", {}},
        {"an empty port", u"addresses: 192.0.2.10: ", {}},
        {"a signed port", u"addresses: 192.0.2.10:+5222 ", {}},
        {"the highest port", u"addresses: 192.0.2.10:65535 ", {{u"192.0.2.10", u"65535"}}},
        {"not a dotted quad", u"addresses: 192.0.2.256 192.0.2.1 ", {}},
        {"extra spaces are skipped",
         u"addresses:   192.0.2.10   192.0.2.11  ",
         {{u"192.0.2.10", u"443"}, {u"192.0.2.11", u"443"}}},
        {"a line break is no space", u"addresses: 192.0.2.10\n192.0.2.11 ", {}},
        {"sections one after another, each host once",
         u"addresses: 192.0.2.10 x addresses: 192.0.2.10:5223 192.0.2.12 <b>addresses:</b>192.0.2.13 ",
         {{u"192.0.2.10", u"443"}, {u"192.0.2.12", u"443"}, {u"192.0.2.13", u"443"}}},
        {"a section starting inside a bad token",
         u"addresses: junkaddresses: 192.0.2.10 ",
         {{u"192.0.2.10", u"443"}}},
        {"no marker", u"192.0.2.10 192.0.2.11 ", {}},
        {"an open tag is left as it is", u"addresses: 192.0.2.10 <192.0.2.11 ", {{u"192.0.2.10", u"443"}}},
    };
    for (const Case& c : cases) {
        // The parser appends, so a list shared between cases would carry earlier addresses into
        // the next comparison.
        Vector<QuorvalenIp> found;
        parseAddressList(String(c.reply), found);
        EXPECT_EQ(found, c.found) << c.name;
    }
}

TEST(AddressListParsing, AppendsBehindWhatIsThereAndSeesOnlyThisReplysHosts) {
    Vector<QuorvalenIp> found = {{u"192.0.2.10", u"5222"}};
    // The host is already listed with port 5222, yet it is added again with 5223: duplicates are
    // judged within one reply, and entries from before the call neither block new ones nor change.
    parseAddressList(u"addresses: 192.0.2.10:5223 ", found);
    EXPECT_EQ(found, (Vector<QuorvalenIp>{{u"192.0.2.10", u"5222"}, {u"192.0.2.10", u"5223"}}));
}

}  // namespace

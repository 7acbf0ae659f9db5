/*
 * Feeds stanzas written as text through the relay and compares what its callback receives, then
 * checks the static builders for iq answers character by character. The relay cases go through one
 * helper that parses the text, collects the handed-on values and ties the return value to them.
 * Both halves compare exact strings, so quoting and attribute order count.
 */
#include "base/XmlDocument.h"
#include "call/VandrelSessionRelay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Handed {
    std::string text, id, from, to;
};

// Copies the four values into std::string inside the callback, so the result stays valid after the
// document and the relay are gone.
std::vector<Handed> relay(const std::string& iq) {
    std::vector<Handed> handed;
    VandrelSessionRelay relay(
        [&](const ZString& text, const ZString& id, const ZString& from, const ZString& to) {
            handed.push_back({text.c_str(), id.c_str(), from.c_str(), to.c_str()});
        });
    const quorvalen::XmlDocument document(quorvalen::String::fromUtf8(iq));
    const bool relayed = relay.Relay(document);
    // Relay() has to return true exactly when the callback ran, so a false with a stanza handed on
    // fails here for whichever case is running.
    EXPECT_EQ(relayed, !handed.empty());
    return handed;
}

const std::string kPlain =
    "<session xmlns='http://www.google.com/session' type='initiate' id='88800000001' initiator='x'>"
    "<description xmlns='http://www.google.com/session/phone'/></session>";

}  // namespace

TEST(VandrelSessionRelayTest, OnlyPeerSetsInTheSessionNamespaceAreHandedOn) {
    const std::string prefixed =
        "<ses:session xmlns:ses='http://www.google.com/session' type='candidates' id='1'/>";
    // The text is expected as it was written: in a3 the prefix is declared on the iq, and the
    // declaration is not copied into the session. a7 declares the prefix but leaves the element
    // unprefixed, and a8 uses a prefix that is bound nowhere, so neither is in the session
    // namespace.
    struct Case {
        std::string iq;
        std::string text;  // empty: not handed on
    } cases[] = {
        {"<iq type='set' id='a1' from='j\xC3\xB8rn@example.org/r' to='me@example.org/q'>" + kPlain + "</iq>",
         kPlain},
        {"<iq type='set' id='a2' from='p@x/r' to='q@x/s'>\n  " + prefixed + "</iq>", prefixed},
        {"<iq type='set' id='a3' from='p@x/r' xmlns:ses='http://www.google.com/session'>"
         "<ses:session type='terminate' id='1'/></iq>",
         "<ses:session type='terminate' id='1'/>"},
        {"<iq type='result' id='a4' from='p@x/r'>" + kPlain + "</iq>", ""},
        {"<iq type='error' id='a5' from='p@x/r'>" + kPlain + "<error type='cancel'/></iq>", ""},
        {"<iq type='set' id='a6' from='p@x/r'><session xmlns='urn:other' type='terminate' id='1'/></iq>", ""},
        {"<iq type='set' id='a7' from='p@x/r'><session xmlns:s='http://www.google.com/session' "
         "type='terminate' id='1'/></iq>",
         ""},
        {"<iq type='set' id='a8' from='p@x/r'><ses:session type='terminate' id='1'/></iq>", ""},
    };
    for (const Case& c : cases) {
        const auto handed = relay(c.iq);
        if (c.text.empty()) {
            EXPECT_TRUE(handed.empty()) << c.iq;
            continue;
        }
        // Stops the test on a wrong count, since the next line indexes the first entry.
        ASSERT_EQ(handed.size(), 1u) << c.iq;
        EXPECT_EQ(handed[0].text, c.text);
    }
    const auto first = relay(cases[0].iq);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].id, "a1");
    EXPECT_EQ(first[0].from, "j\xC3\xB8rn@example.org/r");
    EXPECT_EQ(first[0].to, "me@example.org/q");
}

TEST(VandrelSessionRelayTest, AnswersEscapeTheirValues) {
    EXPECT_EQ(VandrelSessionRelay::ResultIq("a'1", "p@x/<r>"),
              "<iq xmlns='jabber:client' type='result' id='a&apos;1' to='p@x/&lt;r&gt;'/>");
    // The third argument is markup and goes in unchanged; only the id and the address are escaped.
    EXPECT_EQ(VandrelSessionRelay::SetIq("7", "p&q@x/r", "<session type='x'/>"),
              "<iq xmlns='jabber:client' id='7' type='set' to='p&amp;q@x/r'><session type='x'/></iq>");
    EXPECT_EQ(VandrelSessionRelay::ErrorIq("e1", "p@x/r", "item-not-found"),
              "<iq xmlns='jabber:client' type='error' id='e1' to='p@x/r'><error type='cancel'>"
              "<item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>");
    // The condition becomes an element name, where escaping cannot help, so a value that is no
    // plain name is replaced by undefined-condition.
    const std::string forged = VandrelSessionRelay::ErrorIq("e2", "p@x/r", "x'/><body>hi</body><x");
    EXPECT_EQ(forged.find("<body>"), std::string::npos);
    EXPECT_NE(forged.find("<undefined-condition "), std::string::npos);
}

/*
 * Compares the session stanzas, built as plain text, with complete expected strings. The builders
 * come in two styles, a plain one for audio and one with prefixed elements for video, and the
 * tests cover initiate, accept, candidates and terminate in both. The payload list depends on the
 * codec asked for and on the resource part of the peer's address. The last test passes values with
 * markup in them through the builders and checks that they cannot open elements of their own.
 */
#include "call/VandrelStanzas.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string S = "http://www.google.com/session";
const std::string P = "http://www.google.com/session/phone";
const std::string V = "http://www.google.com/session/video";

// Puts the namespace after the attributes and keeps these in the order given. That order differs
// between the expected payloads (id first in one, name first in another), and since strings are
// compared, it has to be kept.
std::string pho(const std::string& attributes) {
    return "<pho:payload-type " + attributes + " xmlns:pho='" + P + "'/>";
}
// Built during static initialisation through pho(), which reads P. Objects in one source file are
// initialised from top to bottom, so the namespace strings must stay above this one.
const std::string kCnEvent =
    pho("name='CN' id='13' clockrate='8000'") + pho("id='106' name='telephone-event' clockrate='8000'");
// The five speex entries share id 98 and differ only in their bitrate.
const std::string kDefaultPlain =
    "<description xmlns='" + P +
    "'><payload-type name='speex' id='98' bitrate='2150'/><payload-type name='speex' id='98' bitrate='3950'/>"
    "<payload-type name='speex' id='98' bitrate='5950'/><payload-type name='speex' id='98' bitrate='8000'/>"
    "<payload-type name='speex' id='98' bitrate='11000'/><payload-type name='CN' id='13'/>"
    "<payload-type name='PCMU' id='0'/></description>";

// The expected description only; the test adds the session element around it, which is the same
// for each row.
struct InitiateCase {
    const char* peer;
    const char* codec;
    std::string description;
};

}  // namespace

TEST(VandrelStanzas, AudioInitiateOffersTheNamedCodecOrTheDefaults) {
    // A named codec is offered alone with CN, and PCMY normally carries its bitrate. For a peer
    // whose resource starts with "gmail." or "Talk." the bitrate is left out: PCMY is then just
    // name and id 89.
    const InitiateCase cases[] = {
        {"bob@example.org/desk", "", kDefaultPlain},
        {"bob@example.org/desk", "s", kDefaultPlain},  // one character is no codec
        {"bob@example.org/desk", "PCMY",
         "<description xmlns='" + P +
             "'><payload-type name='PCMY' id='89' bitrate='160000'/><payload-type name='CN' "
             "id='13'/></description>"},
        {"bob@gmail.com/gmail.ABC", "PCMY",
         "<description xmlns='" + P +
             "'><payload-type name='PCMY' id='89'/><payload-type name='CN' id='13'/></description>"},
        {"bob@gmail.com/Talk.v1", "speex",
         "<description xmlns='" + P +
             "'><payload-type name='speex' id='98'/><payload-type name='CN' id='13'/></description>"},
    };
    for (const InitiateCase& c : cases) {
        EXPECT_EQ(
            std::string(
                VandrelStanzas::AudioInitiate("88800001234", "me@example.org/res", c.peer, c.codec).c_str()),
            "<session id='88800001234' type='initiate' initiator='me@example.org/res' xmlns='" + S + "'>" +
                c.description + "</session>")
            << c.peer << " " << c.codec;
    }
}

TEST(VandrelStanzas, VideoInitiatePutsVideoFirst) {
    const std::string head = "<ses:session id='7' type='initiate' initiator='me@x/r' xmlns:ses='" + S +
                             "'><vid:description xmlns:vid='" + V + "'>";
    const std::string tail = "</vid:description></ses:session>";
    // A named H263 goes out with id 98, the default one with id 34. Without an audio name speex is
    // offered at two bitrates, and PCMU moves to the end, after the telephone events. In the third
    // row the resource "gmail1" is enough to drop bitrate and clockrate, although the domain is
    // not gmail.com, while the CN and event payloads keep theirs.
    struct Case {
        const char* peer;
        const char* audio;
        const char* video;
        std::string body;
    } cases[] = {
        {"bob@x/r", "PCMU", "H263",
         "<vid:payload-type name='H263' id='98' width='176' height='144' framerate='15'/>" +
             pho("name='PCMU' bitrate='64000' id='0' clockrate='8000'") + kCnEvent},
        {"bob@x/r", "", "",
         "<vid:payload-type name='H263' id='34' width='176' height='144' framerate='15'/>" +
             pho("name='speex' bitrate='11000' id='98' clockrate='8000'") +
             pho("name='speex' bitrate='8000' id='98' clockrate='8000'") +
             pho("name='CN' id='13' clockrate='8000'") +
             pho("id='106' name='telephone-event' clockrate='8000'") +
             pho("name='PCMU' bitrate='64000' id='0' clockrate='8000'")},
        {"bob@x/gmail1", "speex", "H264",
         "<vid:payload-type name='H264' id='97' width='176' height='144' framerate='15'/>" +
             pho("name='speex' id='98'") + kCnEvent},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(VandrelStanzas::VideoInitiate("7", "me@x/r", c.peer, c.audio, c.video).c_str()),
                  head + c.body + tail)
            << c.audio << " " << c.video;
    }
}

TEST(VandrelStanzas, AcceptsNameTheChosenPayloadWithThePeersId) {
    // A peer that offers speex as 97 gets 97 back: the id is the peer's.
    EXPECT_EQ(std::string(VandrelStanzas::AudioAccept("s1", "bob@x/desk", "97", "speex").c_str()),
              "<session id='s1' type='accept' initiator='bob@x/desk' xmlns='" + S + "'><description xmlns='" +
                  P +
                  "'><payload-type id='97' name='speex' clockrate='8000' bitrate='8000' />"
                  "<payload-type name='CN' id='13'/></description></session>");
    // For a resource that starts with "Talk." the accept leaves out clockrate and bitrate, so only
    // the id and the name remain.
    EXPECT_EQ(
        std::string(VandrelStanzas::AudioAccept("s1", "bob@x/Talk.abc", "0", "PCMU").c_str()),
        "<session id='s1' type='accept' initiator='bob@x/Talk.abc' xmlns='" + S + "'><description xmlns='" +
            P +
            "'><payload-type id='0' name='PCMU'/><payload-type name='CN' id='13'/></description></session>");
    // "/gmail" is not exempt at accept time: the bitrate stays.
    EXPECT_NE(std::string(VandrelStanzas::AudioAccept("s1", "bob@x/gmail9", "89", "PCMY").c_str())
                  .find("bitrate='160000'"),
              std::string::npos);
    // CN and telephone-event are added by the builder itself; the caller names just one audio and
    // one video payload, each with the id from the peer's offer.
    EXPECT_EQ(std::string(VandrelStanzas::VideoAccept("s2", "bob@x/r", "0", "PCMU", "34", "H263").c_str()),
              "<ses:session id='s2' type='accept' initiator='bob@x/r' xmlns:ses='" + S +
                  "'><vid:description xmlns:vid='" + V +
                  "'><vid:payload-type id='34' name='H263' width='176' height='144' framerate='15'/>" +
                  pho("id='0' name='PCMU' bitrate='64000' clockrate='8000'") + kCnEvent +
                  "</vid:description></ses:session>");
}

TEST(VandrelStanzas, CandidatesInBothStyles) {
    // Filled by position, so the order of the fields matters: protocol, preference, user name,
    // password, type, network, generation, address, port. The generation is a number, the others
    // are strings.
    VandrelStanzas::Candidate c{"udp",         "1",    "VIDE0000000000AB", "PASS0000000000CD", "stun", "0", 2,
                                "203.0.113.5", "40000"};
    EXPECT_EQ(
        std::string(VandrelStanzas::PrefixedCandidate("video_rtcp", "s", "i@x/r", c).c_str()),
        "<ses:session xmlns:ses='" + S +
            "' id='s' type='candidates' initiator='i@x/r'><ses:candidate name='video_rtcp' protocol='udp' "
            "preference='1' username='VIDE0000000000AB' password='PASS0000000000CD' type='stun' network='0' "
            "generation='2' address='203.0.113.5' port='40000'/></ses:session>");
    const std::string local =
        "<candidate name='rtp' protocol='udp' preference='1' username='U' password='P' type='local' "
        "network='0' "
        "generation='0' address='10.0.0.2' port='5000'/>";
    const std::string relay =
        "<candidate name='rtp' protocol='udp' preference='1' username='U' password='P' type='relay' "
        "network='0' "
        "generation='0' address='198.51.100.1' port='6000'/>";
    // The caller gives only type, address and port for each entry. Name, protocol, preference,
    // network and generation are the same in both, and one user name and password serve the whole
    // list.
    EXPECT_EQ(std::string(VandrelStanzas::PlainCandidates(
                              "s", "i@x/r", "U", "P",
                              {{"local", "10.0.0.2", "5000"}, {"relay", "198.51.100.1", "6000"}})
                              .c_str()),
              "<session xmlns='" + S + "' id='s' type='candidates' initiator='i@x/r'>" + local + relay +
                  "</session>");
    // An empty list still gives a complete stanza, with a separate closing tag and not the short
    // form.
    EXPECT_EQ(std::string(VandrelStanzas::PlainCandidates("s", "i", "U", "P", {}).c_str()),
              "<session xmlns='" + S + "' id='s' type='candidates' initiator='i'></session>");
}

TEST(VandrelStanzas, TerminateStyleFollowsTheVideoFlag) {
    // Besides the prefix, the place of the namespace differs: it follows the id in the plain form
    // and comes first in the prefixed one.
    EXPECT_EQ(std::string(VandrelStanzas::Terminate(false, "s", "i@x/r").c_str()),
              "<session type='terminate' id='s' xmlns='" + S + "' initiator='i@x/r'/>");
    EXPECT_EQ(std::string(VandrelStanzas::Terminate(true, "s", "i@x/r").c_str()),
              "<ses:session xmlns:ses='" + S + "' type='terminate' id='s' initiator='i@x/r'/>");
}

TEST(VandrelStanzas, PeerValuesComeOutEscaped) {
    const ZString hostileId("x'/><iq type='set'><evil/>");
    // XML 1.0 does not allow the control character at the end, not even as a reference, so it is
    // removed and not escaped: the expected text stops at "/r".
    const ZString hostileInitiator("a&b\"<c>@x/r\x01");
    const std::string escapedId = "x&apos;/&gt;&lt;iq type=&apos;set&apos;&gt;&lt;evil/&gt;";
    const std::string escapedInitiator = "a&amp;b&quot;&lt;c&gt;@x/r";
    // Each entry copies the text into a std::string while the temporary that returned it still
    // exists. The empty braces stand for a candidate without values and a list without entries, as
    // only the id and the initiator matter here.
    const std::string stanzas[] = {
        VandrelStanzas::AudioInitiate(hostileId, hostileInitiator, "p", "PCMU").c_str(),
        VandrelStanzas::VideoInitiate(hostileId, hostileInitiator, "p", "", "").c_str(),
        VandrelStanzas::AudioAccept(hostileId, hostileInitiator, "0", "PCMU").c_str(),
        VandrelStanzas::VideoAccept(hostileId, hostileInitiator, "0", "PCMU", "34", "H263").c_str(),
        VandrelStanzas::PrefixedCandidate("rtp", hostileId, hostileInitiator, {}).c_str(),
        VandrelStanzas::PlainCandidates(hostileId, hostileInitiator, "u", "p", {}).c_str(),
        VandrelStanzas::Terminate(false, hostileId, hostileInitiator).c_str(),
        VandrelStanzas::Terminate(true, hostileId, hostileInitiator).c_str(),
    };
    for (const std::string& stanza : stanzas) {
        // The closing quote is part of the search, so the escaped value must fill the whole
        // attribute and nothing may follow it inside.
        EXPECT_NE(stanza.find("id='" + escapedId + "'"), std::string::npos) << stanza;
        EXPECT_NE(stanza.find("initiator='" + escapedInitiator + "'"), std::string::npos) << stanza;
        EXPECT_EQ(stanza.find("<evil"), std::string::npos) << stanza;
    }
    // Values given by the peer's offer (ids and names of payload types) are escaped too.
    EXPECT_NE(std::string(VandrelStanzas::AudioAccept("s", "i", "1'/>", "x<y").c_str())
                  .find("id='1&apos;/&gt;' name='x&lt;y'"),
              std::string::npos);
}

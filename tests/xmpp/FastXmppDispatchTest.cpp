#include "RecordingListener.h"
#include "XmppTestSupport.h"
#include "support/TestSupport.h"

#include "xmpp/FastXmpp.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

namespace {

using quorvalen::FastXmpp;
using quorvalen::String;
using testservers::FakeXmppServer;
using xmpptest::RecordingListener;
namespace script = xmpptest::script;

struct Outcome {
    std::vector<std::string> events;
    std::string answer;
    bool stillPending = false;
};

// One stanza the server sends to alice@localhost/res once she is signed in, and what must follow from it.
struct Case {
    std::string name;
    std::string stanza;               // "$ID" stands for the id of the pending request below
    std::vector<std::string> events;  // the listener's lines, in order
    std::string answer = "";          // everything the engine writes back; "*": left to the check
    int pendingKind = 0;              // a request to register first, with its addressee
    std::string pendingTo = "";
    bool stillPending = false;  // the request is still open afterwards (checked with from = its addressee)
    std::function<void(FastXmpp&, const Outcome&)> check = {};  // more to check afterwards
    std::function<void(FastXmpp&)> before = {};  // done just before the stanza is sent; its writes count
};

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The engine's answers as it writes them.
std::string refusal(const std::string& to, const std::string& id) {
    return "<iq id='" + id + "'" + (to.empty() ? "" : " to='" + to + "'") +
           " type='error'><error type='cancel'><service-unavailable "
           "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>";
}

std::string result(const std::string& to, const std::string& id) {
    return "<iq id='" + id + "'" + (to.empty() ? "" : " to='" + to + "'") + " type='result'/>";
}

// Plays the cases one after the other on one signed-in connection. After each stanza the server sends a
// ping and waits for its answer: the engine handles stanzas in order, so by then it has said and written
// everything the case causes, and nothing of the next one.
class DispatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ca_ = new xmpptest::TrustedCa(); }
    static void TearDownTestSuite() {
        delete ca_;
        ca_ = nullptr;
    }

    void play(const std::vector<Case>& cases,
              const std::function<void(quorvalen::XmppConnectionSettings&)>& adjust = {}) {
        FakeXmppServer server(ca_->localhost);
        script::starttls(server);
        script::signIn(server);
        std::vector<Outcome> outcomes(cases.size());
        size_t linesSeen = 0;
        size_t bytesSeen = 0;
        std::string id;
        auto mark = [&](FakeXmppServer& s) {
            bytesSeen = s.received().size();
            linesSeen = listener_->lines().size();
            return true;
        };
        server.run([&](FakeXmppServer& s) { return listener_->waitFor("onXmppReady") && mark(s); });
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            const std::string sentinel = "sentinel-" + std::to_string(i);
            server.run([&, sentinel](FakeXmppServer& s) {
                if (c.before) {
                    c.before(*engine_);
                }
                id = c.pendingKind == 0
                         ? std::string("none")
                         : engine_->addPending(c.pendingKind, String::fromUtf8(c.pendingTo)).toUtf8();
                return s.sendNow(replaceAll(c.stanza, "$ID", id) + "<iq from='localhost' type='get' id='" +
                                 sentinel + "'><ping xmlns='urn:xmpp:ping'/></iq>");
            });
            server.expect(result("localhost", sentinel));
            server.run([&, i, sentinel](FakeXmppServer& s) {
                Outcome& out = outcomes[i];
                std::vector<std::string> lines = listener_->lines();
                out.events.assign(lines.begin() + static_cast<long>(linesSeen), lines.end());
                std::string bytes = s.received().substr(bytesSeen);
                out.answer = bytes.substr(0, bytes.find(result("localhost", sentinel)));
                out.answer = replaceAll(out.answer, id, "$ID");
                if (cases[i].pendingKind != 0) {
                    out.stillPending =
                        engine_->takePending(String::fromUtf8(id), String::fromUtf8(cases[i].pendingTo)) != 0;
                }
                if (cases[i].check) {
                    cases[i].check(*engine_, out);
                }
                return mark(s);
            });
        }
        ASSERT_TRUE(server.start());
        quorvalen::XmppConnectionSettings settings = xmpptest::aliceAt(server.port(), &network_);
        if (adjust) {
            adjust(settings);
        }
        listener_ = std::make_unique<RecordingListener>();
        engine_ = std::make_unique<FastXmpp>(listener_.get(), String(u"tls_always"), false, settings);
        engine_->resume();
        ASSERT_TRUE(server.waitFinished(std::chrono::seconds(30))) << server.failure() << listener_->text();
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            EXPECT_EQ(outcomes[i].events, c.events) << c.name;
            if (c.answer != "*") {
                EXPECT_EQ(outcomes[i].answer, c.answer) << c.name;
            }
            EXPECT_EQ(outcomes[i].stillPending, c.stillPending) << c.name;
        }
        engine_->stop();
    }

    static xmpptest::TrustedCa* ca_;
    ZConnection network_{false};
    std::unique_ptr<RecordingListener> listener_;
    std::unique_ptr<FastXmpp> engine_;
};

xmpptest::TrustedCa* DispatchTest::ca_ = nullptr;

const std::string kMucUser = "<x xmlns='http://jabber.org/protocol/muc#user'><item role='participant'/></x>";
const std::string kRoomForm =
    "<x xmlns='jabber:x:data' type='form'><field var='muc#roomconfig_roomname'/></x>";
const std::string kAdminList =
    "<query xmlns='http://jabber.org/protocol/muc#admin'><item affiliation='member' "
    "jid='bob@localhost'/></query>";

std::string ownerQuery(const std::string& inner) {
    return "<query xmlns='http://jabber.org/protocol/muc#owner'>" + inner + "</query>";
}

TEST_F(DispatchTest, Presence) {
    const std::string available = "<presence from='bob@localhost/pc'><show>away</show></presence>";
    const std::string room =
        "<presence from='room@conference.localhost/bob'><x xmlns='vcard-temp:x:update'/>" + kMucUser +
        "</presence>";
    const std::string roomGone =
        "<presence from='room@conference.localhost/bob' type='unavailable'><x "
        "xmlns='http://jabber.org/protocol/muc'/></presence>";
    play({
        {"availability", available, {"onXmppPresence " + available}, ""},
        {"unavailability",
         "<presence from='bob@localhost/pc' type='unavailable'/>",
         {"onXmppPresence <presence from='bob@localhost/pc' type='unavailable'/>"},
         ""},
        {"room presence behind another x child", room, {"onXmppGroupChatPresence " + room}, ""},
        {"room unavailability", roomGone, {"onXmppGroupChatPresence " + roomGone}, ""},
        {"room error",
         "<presence from='room@conference.localhost/bob' type='error'><x "
         "xmlns='http://jabber.org/protocol/muc'/><error code='409' type='cancel'><conflict "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><text>Nickname in use</text></error></presence>",
         {"onXmppGroupChatError room@conference.localhost/bob 409 Nickname in use"},
         ""},
        {"room error without a legacy code",
         "<presence from='room@conference.localhost/bob' type='error'><x "
         "xmlns='http://jabber.org/protocol/muc'/><error type='auth'><forbidden "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></presence>",
         {"onXmppGroupChatError room@conference.localhost/bob 403 "},
         ""},
        {"room subscription request",
         "<presence from='room@conference.localhost/bob' type='subscribe'>" + kMucUser + "</presence>",
         {},
         ""},
        {"error presence of a contact",
         "<presence from='bob@localhost' type='error'><error code='404'/></presence>",
         {},
         ""},
        // Prosody's refusal of a nick in use carries no room child and no code: the room asked to join is
        // known, and the condition gives the code.
        {"error presence of a room asked to join",
         "<presence from='Den@conference.localhost/alice' type='error'><error type='cancel' "
         "by='den@conference.localhost'><conflict xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></presence>",
         {"onXmppGroupChatError Den@conference.localhost/alice 409 "},
         "*",
         0,
         "",
         false,
         {},
         [](FastXmpp& engine) { engine.joinRoom(String(u"den@conference.localhost"), String(u"alice")); }},
        {"subscription request",
         "<presence from='Carol@localhost' type='subscribe'/>",
         {"onXmppSubscribe Carol@localhost"},
         ""},
        {"subscription answers",
         "<presence from='bob@localhost' type='subscribed'/><presence from='bob@localhost' "
         "type='unsubscribe'/><presence from='bob@localhost' type='unsubscribed'/>",
         {},
         ""},
        {"probe from a stranger", "<presence from='mallory@localhost/x' type='probe'/>", {}, ""},
        {"probe from a server not the account's", "<presence from='example.org' type='probe'/>", {}, ""},
        {"other elements",
         "<stream:error><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>"
         "<x from='bob@localhost'><body>hi</body></x>",
         {},
         ""},
    });
}

TEST_F(DispatchTest, Messages) {
    play({
        {"chat message with a composing state",
         "<message from='bob@localhost/pc' type='chat'><composing "
         "xmlns='http://jabber.org/protocol/chatstates'/><body>hi &amp; bye</body></message>",
         {"onXmppComposeMessageStart bob@localhost/pc", "onXmppMessage bob@localhost/pc hi & bye"},
         ""},
        {"chat message with an active state",
         "<message from='bob@localhost/pc'><body>hi</body><active "
         "xmlns='http://jabber.org/protocol/chatstates'/></message>",
         {"onXmppComposeMessageStop bob@localhost/pc", "onXmppMessage bob@localhost/pc hi"},
         ""},
        {"only the first chat state counts",
         "<message from='bob@localhost/pc' type='chat'><x xmlns='jabber:x:event'/><paused "
         "xmlns='http://jabber.org/protocol/chatstates'/><composing "
         "xmlns='http://jabber.org/protocol/chatstates'/></message>",
         {"onXmppComposeMessageStop bob@localhost/pc"},
         ""},
        {"no body and no state", "<message from='bob@localhost/pc'><body></body></message>", {}, ""},
        {"in-band data with a body",
         "<message from='bob@localhost/pc' id='m1'><body>ignored</body><data "
         "xmlns='http://jabber.org/protocol/ibb' "
         "sid='s1' seq='0'>AAAA</data></message>",
         {"onXmppIbbData bob@localhost/pc m1 <data xmlns='http://jabber.org/protocol/ibb' sid='s1' "
          "seq='0'>AAAA</data> 0"},
         ""},
        {"bounced message",
         "<message from='nobody@localhost' type='error' id='m2'><body>hello</body><error code='503' "
         "type='cancel'><service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><text "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>Not here</text></error></message>",
         {"onXmppErrorMessage nobody@localhost 503 [\u2068hello\u2069] Not here"},
         ""},
        {"error without a body",
         "<message from='nobody@localhost' type='error'><error "
         "code='404'><text>Gone</text></error></message>",
         {"onXmppErrorMessage nobody@localhost 404 Gone"},
         ""},
        {"error without a text",
         "<message from='nobody@localhost' type='error'><body>hello</body><error/></message>",
         {"onXmppErrorMessage nobody@localhost  [\u2068hello\u2069] "},
         ""},
        // Today's servers send no legacy code: the condition's number stands in, the server's text follows.
        {"bounce without a legacy code",
         "<message from='gone@localhost' type='error'><body>hello</body><error type='cancel'><text "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>No such user</text><service-unavailable "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>",
         {"onXmppErrorMessage gone@localhost 503 [\u2068hello\u2069] No such user"},
         ""},
        {"conditions without a legacy code",
         "<message from='a@localhost' type='error'><error><item-not-found "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>"
         "<message from='b@localhost' type='error'><error><remote-server-timeout "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>"
         "<message from='c@localhost' type='error'><error><policy-violation "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>"
         "<message from='d@localhost' type='error'><error><conflict xmlns='urn:example:other'/></error></message>",
         {"onXmppErrorMessage a@localhost 404 ", "onXmppErrorMessage b@localhost 504 ",
          "onXmppErrorMessage c@localhost 500 ", "onXmppErrorMessage d@localhost  "},
         ""},
        {"error answering a pending request",
         "<message from='room@conference.localhost' type='error' id='$ID'><error code='404'/></message>",
         {},
         "",
         FastXmpp::kDiscoInfo,
         "room@conference.localhost",
         false},
        {"error with a pending id from someone else",
         "<message from='mallory@localhost' type='error' id='$ID'><error "
         "code='404'><text>x</text></error></message>",
         {"onXmppErrorMessage mallory@localhost 404 x"},
         "",
         FastXmpp::kDiscoInfo,
         "room@conference.localhost",
         true},
        {"room message with a current delay stamp",
         "<message from='room@conference.localhost/bob' type='groupchat'><body>old</body>" + kMucUser +
             "<delay xmlns='urn:xmpp:delay' from='room@conference.localhost' "
             "stamp='2024-02-29T23:30:05.250+02:00'/></message>",
         {"onXmppGroupMessage room@conference.localhost/bob old 20240229T21:30:05 "},
         ""},
        {"the current stamp wins over the legacy one",
         "<message from='room@conference.localhost/bob' type='groupchat'><body>old</body><x "
         "xmlns='jabber:x:delay' "
         "stamp='20200101T00:00:00'/><delay xmlns='urn:xmpp:delay' stamp='2024-01-02T03:04:05Z'/></message>",
         {"onXmppGroupMessage room@conference.localhost/bob old 20240102T03:04:05 "},
         ""},
        {"legacy stamp behind another x child, or behind a broken current one",
         "<message from='room@conference.localhost/bob' type='groupchat'><body>old</body>" + kMucUser +
             "<delay xmlns='urn:xmpp:delay' stamp='yesterday'/><x xmlns='jabber:x:delay' "
             "stamp='20090307T07:05:09'/></message>",
         {"onXmppGroupMessage room@conference.localhost/bob old 20090307T07:05:09 "},
         ""},
        {"stamps of other namespaces are not delays",
         "<message from='room@conference.localhost/bob' type='groupchat'><body>now</body><x "
         "xmlns='urn:other' "
         "stamp='20090307T07:05:09'/><delay xmlns='urn:other' stamp='2024-01-02T03:04:05Z'/></message>",
         {"onXmppGroupMessage room@conference.localhost/bob now  "},
         ""},
        {"room subject",
         "<message from='room@conference.localhost' type='groupchat'><subject>Topic</subject></message>",
         {"onXmppGroupMessage room@conference.localhost   Topic"},
         ""},
        {"room chat state",
         "<message from='room@conference.localhost/bob' type='groupchat'><composing "
         "xmlns='http://jabber.org/protocol/chatstates'/></message>",
         {"onXmppComposeMessageStart room@conference.localhost/bob"},
         ""},
    });
}

// Requests and pushes that are not answers to the engine's own requests: each reaches its listener call,
// the automatic answers go back to the requester, a get or set that no one serves is refused, and what
// must come from the account or the service is ignored from anyone else.
TEST_F(DispatchTest, IqRequests) {
    const std::string push =
        "<iq type='set' id='p1'><query xmlns='jabber:iq:roster'><item jid='dan@localhost' "
        "subscription='both'/></query></iq>";
    const std::string ownPush =
        "<iq type='set' id='p2' from='Alice@localhost'><query "
        "xmlns='jabber:iq:roster'><item jid='eve@localhost'/></query></iq>";
    const std::string session =
        "<iq type='error' id='s1' from='bob@localhost/pc'><ses:session "
        "xmlns:ses='http://www.google.com/session' "
        "type='initiate'/></iq>";
    const std::string si =
        "<si xmlns='http://jabber.org/protocol/si' id='s' "
        "profile='http://jabber.org/protocol/si/profile/file-transfer'><file name='a.txt' "
        "size='1'/></si>";
    auto fromBob = [](const std::string& type, const std::string& id, const std::string& payload) {
        return "<iq type='" + type + "' id='" + id + "' from='bob@localhost/pc' to='alice@localhost/res'>" +
               payload + "</iq>";
    };
    play({
        {"roster push from the server", push, {"onXmppRoster " + push}, result("", "p1")},
        {"roster push from the account's bare JID",
         ownPush,
         {"onXmppRoster " + ownPush},
         result("Alice@localhost", "p2")},
        {"roster push from a stranger",
         fromBob("set", "p3", "<query xmlns='jabber:iq:roster'><item jid='mallory@localhost'/></query>"),
         {},
         refusal("bob@localhost/pc", "p3")},
        {"roster push from another resource of the account",
         "<iq type='set' id='p4' from='alice@localhost/other'><query xmlns='jabber:iq:roster'/></iq>",
         {},
         refusal("alice@localhost/other", "p4")},
        {"roster result nobody asked for, from a stranger",
         fromBob("result", "p5", "<query xmlns='jabber:iq:roster'><item jid='mallory@localhost'/></query>"),
         {},
         ""},
        {"roster get",
         "<iq type='get' id='p6' from='localhost'><query xmlns='jabber:iq:roster'/></iq>",
         {},
         refusal("localhost", "p6")},
        {"shared-status push from the server",
         "<iq type='set' id='g1'><query xmlns='google:shared-status'><status>Out</status></query></iq>",
         {"onXmppSharedStatus"},
         result("", "g1")},
        {"shared-status push from a stranger",
         fromBob("set", "g2", "<query xmlns='google:shared-status'><status>Hacked</status></query>"),
         {},
         refusal("bob@localhost/pc", "g2")},
        {"call session, whatever the type", session, {"onXmppSession " + session}, ""},
        {"version request",
         fromBob("get", "v1", "<query xmlns='jabber:iq:version'/>"),
         {"onXmppVersionRequest bob@localhost/pc v1"},
         refusal("bob@localhost/pc", "v1")},
        {"service message from the bot",
         "<iq type='set' id='b1' from='Service@quorvalen.example/bot'><halvermoss "
         "xmlns:ses='http://x/session'>"
         "<body>balance 5 &amp; more</body></halvermoss></iq>",
         {"onXmppHalvermossMessage balance 5 & more Service@quorvalen.example/bot"},
         ""},
        {"service message from anyone else",
         fromBob("set", "b2", "<halvermoss><body>mypage http://evil</body></halvermoss>"),
         {},
         refusal("bob@localhost/pc", "b2")},
        {"service message without a body",
         "<iq type='set' id='b3' from='service@quorvalen.example'><halvermoss><body/></halvermoss></iq>",
         {},
         refusal("service@quorvalen.example", "b3")},
        {"transport subscription",
         "<iq type='set' id='t1' from='msn.quorvalen.example'><query "
         "xmlns='jabber:iq:subscribe:halvermoss-transport'><item "
         "jid='x%hotmail.com@msn.quorvalen.example'/></query></iq>",
         {"onXmppSubscribe x%hotmail.com@msn.quorvalen.example"},
         ""},
        {"transport subscription without a JID",
         "<iq type='set' id='t2' from='icq.quorvalen.example'><query "
         "xmlns='jabber:iq:subscribe:halvermoss-transport'><item/></query></iq>",
         {},
         ""},
        {"transport subscription from elsewhere",
         "<iq type='set' id='t3' from='msn.quorvalen.example.evil'><query "
         "xmlns='jabber:iq:subscribe:halvermoss-transport'><item jid='a@b'/></query></iq>",
         {},
         refusal("msn.quorvalen.example.evil", "t3")},
        {"transport subscription get",
         "<iq type='get' id='t4' from='msn.quorvalen.example'><query "
         "xmlns='jabber:iq:subscribe:halvermoss-transport'><item jid='a@b'/></query></iq>",
         {},
         refusal("msn.quorvalen.example", "t4")},
        // Room administration results count only as answers to the engine's own requests (below).
        {"room configuration form nobody asked for",
         "<iq type='result' id='o1' from='room@conference.localhost'>" + ownerQuery(kRoomForm) + "</iq>",
         {},
         ""},
        {"room list nobody asked for",
         "<iq type='result' id='o3' from='room@conference.localhost'>" + kAdminList + "</iq>",
         {},
         ""},
        {"disco#info request",
         fromBob("get", "d1", "<query xmlns='http://jabber.org/protocol/disco#info'/>"),
         {"onXmppDiscoInfoRequest bob@localhost/pc d1"},
         refusal("bob@localhost/pc", "d1")},
        {"file offer",
         fromBob("set", "f1", si),
         {"onXmppFileOffer bob@localhost/pc f1 " + si},
         refusal("bob@localhost/pc", "f1")},
        {"in-band streams",
         fromBob("set", "i1", "<open xmlns='http://jabber.org/protocol/ibb' sid='s' block-size='4096'/>") +
             fromBob("set", "i2",
                     "<data xmlns='http://jabber.org/protocol/ibb' sid='s' seq='0'>AA==</data>") +
             fromBob("set", "i3", "<close xmlns='http://jabber.org/protocol/ibb' sid='s'/>"),
         {"onXmppIbbOpen bob@localhost/pc i1 <open xmlns='http://jabber.org/protocol/ibb' sid='s' "
          "block-size='4096'/>",
          "onXmppIbbData bob@localhost/pc i2 <data xmlns='http://jabber.org/protocol/ibb' sid='s' "
          "seq='0'>AA==</data> 1",
          "onXmppIbbClose bob@localhost/pc i3 <close xmlns='http://jabber.org/protocol/ibb' sid='s'/>"},
         refusal("bob@localhost/pc", "i1") + refusal("bob@localhost/pc", "i2") +
             refusal("bob@localhost/pc", "i3")},
        {"bytestream offer",
         fromBob("set", "y1", "<query xmlns='http://jabber.org/protocol/bytestreams' sid='s'/>"),
         {"onXmppBytestreamQuery bob@localhost/pc y1 <query xmlns='http://jabber.org/protocol/bytestreams' "
          "sid='s'/>"},
         refusal("bob@localhost/pc", "y1")},
        {"ping with an id to escape",
         "<iq type='get' id=\"it's&amp;&lt;\" from='bob@localhost/pc'><ping xmlns='urn:xmpp:ping'/></iq>",
         {},
         result("bob@localhost/pc", "it&apos;s&amp;&lt;")},
        {"ping from the server without from",
         "<iq type='get' id='q2'><ping xmlns='urn:xmpp:ping'/></iq>",
         {},
         result("", "q2")},
        {"last activity request",
         fromBob("get", "l1", "<query xmlns='jabber:iq:last'/>"),
         {"onXmppLastActivityRequest bob@localhost/pc l1"},
         refusal("bob@localhost/pc", "l1")},
        {"unknown get",
         fromBob("get", "u1", "<vCard xmlns='vcard-temp'/>"),
         {},
         refusal("bob@localhost/pc", "u1")},
        {"unknown set without from",
         "<iq type='set' id='u2'><query xmlns='urn:unknown'/></iq>",
         {},
         refusal("", "u2")},
        {"results and errors nobody asked for",
         fromBob("result", "u3", "<query xmlns='jabber:iq:version'/>") + fromBob("error", "u4", "<error/>") +
             fromBob("weird", "u5", ""),
         {},
         ""},
    });
}

// Answers to the engine's own requests reach the call of their kind, and only when they come from the JID
// the request went to (for a request without one: the server or the account); anything else is left to
// the other rules and the request stays open.
TEST_F(DispatchTest, AnswersToPendingRequests) {
    const std::string items =
        "<query xmlns='http://jabber.org/protocol/disco#items'><item jid='conference.localhost' "
        "name='Rooms'/><item node='n' name='no jid'/><item jid='a@b' node='n1'/></query>";
    const std::string info =
        "<query xmlns='http://jabber.org/protocol/disco#info'><identity category='server' "
        "type='im' name='Prosody'/><feature var='urn:xmpp:ping'/><feature/><identity "
        "category='pubsub' type='pep'/></query>";
    const std::string error =
        "<error type='cancel'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>";
    const std::string form = "<query xmlns='jabber:iq:register'><x xmlns='jabber:x:data'/></query>";
    const std::string command =
        "<command xmlns='http://jabber.org/protocol/commands' node='uptime' status='completed'/>";
    const std::string vCard = "<vCard xmlns='vcard-temp'><FN>Bob</FN></vCard>";
    auto answer = [](const std::string& type, const std::string& from, const std::string& payload) {
        return "<iq type='" + type + "' id='$ID'" + (from.empty() ? "" : " from='" + from + "'") + ">" +
               payload + "</iq>";
    };
    const std::string host = "localhost";
    play({
        {"items",
         answer("result", host, items),
         {"onXmppDiscoItems localhost conference.localhost|Rooms|,a@b||n1"},
         "",
         FastXmpp::kDiscoItems,
         host},
        {"no items",
         answer("result", host, "<query xmlns='http://jabber.org/protocol/disco#items'/>"),
         {"onXmppDiscoItems localhost "},
         "",
         FastXmpp::kDiscoItems,
         host},
        {"items refused",
         answer("error", host, error),
         {"onXmppDiscoItemsError localhost " + error},
         "",
         FastXmpp::kDiscoItems,
         host},
        {"information",
         answer("result", host, info),
         {"onXmppDiscoInfo localhost server|im|Prosody,pubsub|pep| urn:xmpp:ping"},
         "",
         FastXmpp::kDiscoInfo,
         host},
        {"information without a query",
         answer("result", host, ""),
         {"onXmppDiscoInfo localhost  "},
         "",
         FastXmpp::kDiscoInfo,
         host},
        {"information refused without an error element",
         answer("error", host, ""),
         {"onXmppDiscoInfoError localhost "},
         "",
         FastXmpp::kDiscoInfo,
         host},
        {"registration form",
         answer("result", host, form),
         {"onXmppRegisterForm localhost " + form},
         "",
         FastXmpp::kRegisterForm,
         host},
        {"registration form refused",
         answer("error", host, error),
         {"onXmppRegisterFormError localhost " + error},
         "",
         FastXmpp::kRegisterForm,
         host},
        {"registration done",
         answer("result", host, ""),
         {"onXmppRegisterSubmitOk localhost"},
         "",
         FastXmpp::kRegisterSubmit,
         host},
        {"registration refused",
         answer("error", host, error),
         {"onXmppRegisterSubmitError localhost " + error},
         "",
         FastXmpp::kRegisterSubmit,
         host},
        {"command",
         answer("result", host, command),
         {"onXmppExecuteCommandResult localhost " + command},
         "",
         FastXmpp::kExecuteCommand,
         host},
        {"command refused",
         answer("error", host, error),
         {"onXmppExecuteCommandError localhost " + error},
         "",
         FastXmpp::kExecuteCommand,
         host},
        {"search form",
         answer("result", "search.localhost", form),
         {"onXmppSearchForm search.localhost " + form},
         "",
         FastXmpp::kSearchForm,
         "search.localhost"},
        {"search form refused",
         answer("error", "search.localhost", error),
         {"onXmppSearchFormError search.localhost " + error},
         "",
         FastXmpp::kSearchForm,
         "search.localhost"},
        {"search results",
         answer("result", "search.localhost", form),
         {"onXmppSearchResult search.localhost " + form},
         "",
         FastXmpp::kSearchSubmit,
         "search.localhost"},
        {"search refused",
         answer("error", "search.localhost", error),
         {"onXmppSearchError search.localhost " + error},
         "",
         FastXmpp::kSearchSubmit,
         "search.localhost"},
        {"vCard",
         answer("result", "bob@localhost", vCard),
         {"onXmppVCard bob@localhost " + vCard},
         "",
         FastXmpp::kVCard,
         "bob@localhost"},
        {"vCard result without a vCard",
         answer("result", "bob@localhost", ""),
         {"onXmppVCard bob@localhost "},
         "",
         FastXmpp::kVCard,
         "bob@localhost"},
        {"vCard refused",
         answer("error", "bob@localhost", error),
         {"onXmppVCardError bob@localhost " + error},
         "",
         FastXmpp::kVCard,
         "bob@localhost"},
        {"own vCard from the account",
         answer("result", "", vCard),
         {"onXmppVCard  " + vCard},
         "",
         FastXmpp::kVCard,
         "alice@localhost"},
        {"own vCard from the account's bare JID",
         answer("result", "alice@localhost", vCard),
         {"onXmppVCard alice@localhost " + vCard},
         "",
         FastXmpp::kVCard,
         "alice@localhost"},
        {"own vCard from the domain",
         answer("result", host, vCard),
         {},
         "",
         FastXmpp::kVCard,
         "alice@localhost",
         true},
        {"request without to, answered without from",
         answer("result", "", vCard),
         {"onXmppVCard  " + vCard},
         "",
         FastXmpp::kVCard,
         ""},
        {"request without to, answered by the domain",
         answer("result", "LocalHost", vCard),
         {"onXmppVCard LocalHost " + vCard},
         "",
         FastXmpp::kVCard,
         ""},
        {"request without to, answered by the account",
         answer("result", "alice@localhost", vCard),
         {"onXmppVCard alice@localhost " + vCard},
         "",
         FastXmpp::kVCard,
         ""},
        {"request without to, answered by someone else",
         answer("result", "bob@localhost", vCard),
         {},
         "",
         FastXmpp::kVCard,
         "",
         true},
        {"request without to, answered by another resource",
         answer("result", "alice@localhost/x", vCard),
         {},
         "",
         FastXmpp::kVCard,
         "",
         true},
        {"JIDs compared without case",
         answer("result", "Room@Conference.LOCALHOST", items),
         {"onXmppDiscoItems Room@Conference.LOCALHOST conference.localhost|Rooms|,a@b||n1"},
         "",
         FastXmpp::kDiscoItems,
         "room@conference.localhost"},
        {"a full JID must match in full",
         answer("result", "room@conference.localhost/nick", items),
         {},
         "",
         FastXmpp::kDiscoItems,
         "room@conference.localhost",
         true},
        {"room list",
         answer("result", "room@conference.localhost", kAdminList),
         {"onXmppMucList room@conference.localhost 0 " + kAdminList},
         "",
         FastXmpp::kMucAdminList,
         "room@conference.localhost"},
        {"room list from another room",
         answer("result", "other@conference.localhost", kAdminList),
         {},
         "",
         FastXmpp::kMucAdminList,
         "room@conference.localhost",
         true},
        {"room list from an occupant of the room",
         answer("result", "room@conference.localhost/bob", kAdminList),
         {},
         "",
         FastXmpp::kMucAdminList,
         "room@conference.localhost",
         true},
        {"room list refused: no call, the request is done",
         answer("error", "room@conference.localhost", error),
         {},
         "",
         FastXmpp::kMucAdminList,
         "room@conference.localhost"},
        {"room list answered with another namespace",
         answer("result", "room@conference.localhost", ownerQuery(kRoomForm)),
         {},
         "",
         FastXmpp::kMucAdminList,
         "room@conference.localhost"},
        {"room configuration form",
         answer("result", "room@conference.localhost", ownerQuery(kRoomForm)),
         {"onXmppMucOwnerForm room@conference.localhost " + kRoomForm},
         "",
         FastXmpp::kMucOwnerForm,
         "room@conference.localhost"},
        {"room configuration result without a form",
         answer("result", "room@conference.localhost", ownerQuery("<x xmlns='other'/>")),
         {},
         "",
         FastXmpp::kMucOwnerForm,
         "room@conference.localhost"},
        {"room configuration form from a stranger",
         answer("result", "bob@localhost/pc", ownerQuery(kRoomForm)),
         {},
         "",
         FastXmpp::kMucOwnerForm,
         "room@conference.localhost",
         true},
        {"forged result",
         answer("result", "bob@localhost/pc", items),
         {},
         "",
         FastXmpp::kDiscoItems,
         "conference.localhost",
         true},
        {"forged error",
         answer("error", "bob@localhost/pc", error),
         {},
         "",
         FastXmpp::kDiscoItems,
         "conference.localhost",
         true},
        {"forged request with the pending id",
         answer("get", "bob@localhost/pc", "<query xmlns='urn:x'/>"),
         {},
         refusal("bob@localhost/pc", "$ID"),
         FastXmpp::kDiscoItems,
         "conference.localhost",
         true},
        {"request with the pending id from the JID asked",
         answer("set", host, "<query xmlns='urn:x'/>"),
         {},
         "",
         FastXmpp::kDiscoItems,
         host},
    });
}

// Google's shared status replaces both status lists on every result or push and keeps the status text and
// show when the stanza does not carry them.
TEST_F(DispatchTest, SharedStatus) {
    auto push = [](const std::string& inner) {
        return "<iq type='set' id='g'><query xmlns='google:shared-status' version='2'>" + inner +
               "</query></iq>";
    };
    auto state = [](const char* status, int show, std::vector<const char*> defaults,
                    std::vector<const char*> dnd) {
        return [=](FastXmpp& engine, const Outcome&) {
            EXPECT_EQ(engine.getStatusText().toUtf8(), status);
            EXPECT_EQ(engine.getShow(), show);
            std::vector<std::string> d, n;
            for (const String& t : engine.getDefaultStatusList())
                d.push_back(t.toUtf8());
            for (const String& t : engine.getDndStatusList())
                n.push_back(t.toUtf8());
            EXPECT_EQ(d, std::vector<std::string>(defaults.begin(), defaults.end())) << status;
            EXPECT_EQ(n, std::vector<std::string>(dnd.begin(), dnd.end())) << status;
        };
    };
    play({
        {"full push",
         push("<status>Busy &amp; more</status><show>dnd</show><status-list "
              "show='default'><status>One</status>"
              "<status/><other>Two</other></status-list><status-list "
              "show='dnd'><status>Deep</status></status-list>"
              "<status-list show='away'><status>Lost</status></status-list><invisible value='false'/>"),
         {"onXmppSharedStatus"},
         result("", "g"),
         0,
         "",
         false,
         state("Busy & more", 2, {"One", "Two"}, {"Deep"})},
        {"only invisible",
         push("<invisible value='true'/>"),
         {"onXmppSharedStatus"},
         result("", "g"),
         0,
         "",
         false,
         state("Busy & more", 6, {}, {})},
        {"visible again without a show",
         push("<invisible value='false'/><status/>"),
         {"onXmppSharedStatus"},
         result("", "g"),
         0,
         "",
         false,
         state("", 6, {}, {})},
        {"shows",
         push("<show>xa</show>") + push("<show>bogus</show><status-list show='default'><status>A</status>"
                                        "</status-list>"),
         {"onXmppSharedStatus", "onXmppSharedStatus"},
         result("", "g") + result("", "g"),
         0,
         "",
         false,
         state("", 1, {"A"}, {})},
        {"result",
         "<iq type='result' id='r' from='alice@localhost'><query "
         "xmlns='google:shared-status'><show>away</show>"
         "</query></iq>",
         {"onXmppSharedStatus"},
         "",
         0,
         "",
         false,
         state("", 3, {}, {})},
        {"probe while invisible",
         push("<invisible value='true'/>") + "<presence from='localhost' type='probe'/>",
         {"onXmppSharedStatus"},
         result("", "g"),
         0,
         "",
         false,
         state("", 6, {}, {})},
    });
}

// The time answer carries one instant twice: local date and time for display, and the legacy UTC stamp
// (here in Kolkata, five and a half hours apart, so a wrong sign or a lost half hour shows).
TEST_F(DispatchTest, TimeRequest) {
    testsupport::ScopedEnv kolkata("TZ", "Asia/Kolkata");
    auto seconds = [](const std::string& text, const char* format) {
        std::tm t{};
        EXPECT_EQ(std::sscanf(text.c_str(), format, &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                              &t.tm_sec),
                  6)
            << text;
        t.tm_year -= 1900;
        t.tm_mon -= 1;
        return static_cast<long long>(timegm(&t));
    };
    play({{"time",
           "<iq type='get' id='t&amp;1' from='bob@localhost/pc'><query xmlns='jabber:iq:time'/></iq>",
           {},
           "*",
           0,
           "",
           false,
           [&](FastXmpp&, const Outcome& out) {
               const std::string head =
                   "<iq id='t&amp;1' to='bob@localhost/pc' type='result'><query "
                   "xmlns='jabber:iq:time'><utc>";
               ASSERT_EQ(out.answer.substr(0, head.size()), head) << out.answer;
               const std::string utc = out.answer.substr(head.size(), 17);
               const std::string rest = out.answer.substr(head.size() + 17);
               ASSERT_EQ(rest.substr(0, 15), "</utc><display>") << out.answer;
               const std::string display = rest.substr(15, 19);
               EXPECT_EQ(rest.substr(34), "</display></query></iq>") << out.answer;
               long long utcSeconds = seconds(utc, "%4d%2d%2dT%2d:%2d:%2d");
               EXPECT_EQ(seconds(display, "%4d-%2d-%2d %2d:%2d:%2d") - utcSeconds, 5 * 3600 + 1800);
               EXPECT_LE(std::llabs(utcSeconds - static_cast<long long>(std::time(nullptr))), 60);
           }}});
}

// Probes are answered with the stored presence for the account's server and its other resources only, and
// for nobody while the user is invisible; a contact just added has its subscription request granted once
// without asking.
TEST_F(DispatchTest, ProbesAndAutomaticGrants) {
    // The answer: the stored presence addressed to the prober, last of what the case wrote.
    auto presenceTo = [](const std::string& to) {
        return [to](FastXmpp&, const Outcome& out) {
            size_t at = out.answer.find("<presence to= '" + to + "'><c ");
            ASSERT_NE(at, std::string::npos) << out.answer;
            const std::string answer = out.answer.substr(at);
            EXPECT_NE(answer.find("<status>Here &amp; now</status><priority>7</priority>"), std::string::npos)
                << answer;
            EXPECT_EQ(answer.find("</presence>"), answer.size() - 11) << answer;
        };
    };
    const std::string granted = "<presence to='carol@localhost' type='subscribed'/>";
    play({
        {"probe from the server",
         "<presence from='localhost' type='probe'/>",
         {},
         "*",
         0,
         "",
         false,
         presenceTo("localhost"),
         [](FastXmpp& engine) { engine.setPresence(u"Here & now", 1, 7); }},
        {"probe from another resource of the account",
         "<presence from='alice@localhost/phone' type='probe'/>",
         {},
         "*",
         0,
         "",
         false,
         presenceTo("alice@localhost/phone")},
        {"room presence probing",
         "<presence from='localhost' type='probe'>" + kMucUser + "</presence>",
         {},
         "*",
         0,
         "",
         false,
         presenceTo("localhost")},
        {"probe from a contact", "<presence from='bob@localhost/pc' type='probe'/>", {}, ""},
        {"subscription request of a contact just added",
         "<presence from='carol@localhost' type='subscribe'/><presence from='carol@localhost' "
         "type='subscribe'/>"
         "<presence from='Dave@localhost' type='subscribe'/>",
         {"onXmppSubscribe carol@localhost", "onXmppSubscribe Dave@localhost"},
         "*",
         0,
         "",
         false,
         [&](FastXmpp&, const Outcome& out) {
             // The grant answers the first request and is used up; the other JID differs in case.
             EXPECT_EQ(out.answer.substr(out.answer.size() - granted.size()), granted) << out.answer;
             EXPECT_EQ(out.answer.find("type='subscribed'"), out.answer.rfind("type='subscribed'"))
                 << out.answer;
         },
         [](FastXmpp& engine) {
             engine.addContactWithGroup(u"carol@localhost", u"Carol", u"Friends");
             engine.addContactWithGroup(u"dave@localhost", u"Dave", u"Friends");
         }},
        {"probe while invisible",
         "<presence from='localhost' type='probe'/>",
         {},
         "<presence type='unavailable'/>",
         0,
         "",
         false,
         {},
         [](FastXmpp& engine) { engine.setPresence(u"", 6, 7); }},
    });
}

}  // namespace

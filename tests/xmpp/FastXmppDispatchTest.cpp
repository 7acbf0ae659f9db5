#include "RecordingListener.h"
#include "XmppTestSupport.h"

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

// One stanza the server sends to alice@localhost/res once she is signed in, and what must follow from it.
struct Case {
    std::string name;
    std::string stanza;               // "$ID" stands for the id of the pending request below
    std::vector<std::string> events;  // the listener's lines, in order
    std::string answer = "";          // everything the engine writes back
    int pendingKind = 0;              // a request to register first, with its addressee
    std::string pendingTo = "";
    bool stillPending = false;  // the request is still open afterwards (checked with from = its addressee)
    std::function<void(FastXmpp&)> check = {};  // more to check on the engine afterwards
};

struct Outcome {
    std::vector<std::string> events;
    std::string answer;
    bool stillPending = false;
};

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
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
            server.run([&, i, sentinel](FakeXmppServer& s) {
                id = c.pendingKind == 0
                         ? std::string("none")
                         : engine_->addPending(c.pendingKind, String::fromUtf8(c.pendingTo)).toUtf8();
                return s.sendNow(replaceAll(c.stanza, "$ID", id) + "<iq from='localhost' type='get' id='" +
                                 sentinel + "'><ping xmlns='urn:xmpp:ping'/></iq>");
            });
            server.expect("<iq type='result' id='" + sentinel + "' to='localhost'/>");
            server.run([&, i, sentinel](FakeXmppServer& s) {
                Outcome& out = outcomes[i];
                std::vector<std::string> lines = listener_->lines();
                out.events.assign(lines.begin() + static_cast<long>(linesSeen), lines.end());
                std::string bytes = s.received().substr(bytesSeen);
                out.answer = bytes.substr(0, bytes.find("<iq type='result' id='" + sentinel + "'"));
                out.answer = replaceAll(out.answer, id, "$ID");
                if (cases[i].pendingKind != 0) {
                    out.stillPending =
                        engine_->takePending(String::fromUtf8(id), String::fromUtf8(cases[i].pendingTo)) != 0;
                }
                if (cases[i].check) {
                    cases[i].check(*engine_);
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
            EXPECT_EQ(outcomes[i].answer, c.answer) << c.name;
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

std::string refusal(const std::string& to, const std::string& id) {
    return "<iq type='error' id='" + id + "'" + (to.empty() ? "" : " to='" + to + "'") +
           "><error type='cancel'><service-unavailable "
           "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>";
}

std::string result(const std::string& to, const std::string& id) {
    return "<iq type='result' id='" + id + "'" + (to.empty() ? "" : " to='" + to + "'") + "/>";
}

const std::string kMucUser = "<x xmlns='http://jabber.org/protocol/muc#user'><item role='participant'/></x>";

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
        {"room subscription request",
         "<presence from='room@conference.localhost/bob' type='subscribe'>" + kMucUser + "</presence>",
         {},
         ""},
        {"error presence of a contact",
         "<presence from='bob@localhost' type='error'><error code='404'/></presence>",
         {},
         ""},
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
         {"onXmppErrorMessage nobody@localhost 503 [hello] Not here"},
         ""},
        {"error without a body",
         "<message from='nobody@localhost' type='error'><error "
         "code='404'><text>Gone</text></error></message>",
         {"onXmppErrorMessage nobody@localhost 404 Gone"},
         ""},
        {"error without a text",
         "<message from='nobody@localhost' type='error'><body>hello</body><error/></message>",
         {"onXmppErrorMessage nobody@localhost  [hello] "},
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

}  // namespace

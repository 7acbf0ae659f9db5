// The controller's port over a real engine: each sender writes exactly what the engine's own sender writes
// with the same arguments, so no argument is lost, swapped or sent to a neighbouring request.
#include "support/UdpTestPeer.h"
#include "xmpp/CapturedEngine.h"

#include "app/FastXmppConnection.h"
#include "app/FastXmppConnector.h"
#include "app/ServiceEndpoints.h"
#include "net/ZConnection.h"
#include "net/ZLogger.h"
#include "xmpp/FastXmpp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using quorvalen::FastXmpp;
using quorvalen::FastXmppConnection;
using quorvalen::String;
using quorvalen::XmppConnectionPort;

struct Sender {
    const char* name;
    std::function<bool(XmppConnectionPort&)> viaPort;
    std::function<bool(FastXmpp&)> direct;
    /// A piece of the stanza that only this request writes.
    std::string marks;
};

// Every argument differs from the others, so a swap shows in the text.
const std::vector<Sender>& senders() {
    static const std::vector<Sender> table = {
        {"leaveRoom", [](XmppConnectionPort& p) { return p.leaveRoom(u"den@muc.x", u"al"); },
         [](FastXmpp& x) { return x.leaveRoom(u"den@muc.x", u"al"); }, "to='den@muc.x/al' type='unavailable'"},
        {"changeRoomNick", [](XmppConnectionPort& p) { return p.changeRoomNick(u"den@muc.x", u"newnick"); },
         [](FastXmpp& x) { return x.changeRoomNick(u"den@muc.x", u"newnick"); }, "to='den@muc.x/newnick'"},
        {"setRoomSubject", [](XmppConnectionPort& p) { return p.setRoomSubject(u"den@muc.x", u"Topic & more"); },
         [](FastXmpp& x) { return x.setRoomSubject(u"den@muc.x", u"Topic & more"); },
         "<subject>Topic &amp; more</subject>"},
        {"setRoomAffiliationNoReason",
         [](XmppConnectionPort& p) { return p.setRoomAffiliationNoReason(u"den@muc.x", u"bob@x", 3); },
         [](FastXmpp& x) { return x.setRoomAffiliationNoReason(u"den@muc.x", u"bob@x", 3); },
         "affiliation='admin'"},
        {"addContactNamed", [](XmppConnectionPort& p) { return p.addContactNamed(u"bob@x", u"Bobby"); },
         [](FastXmpp& x) { return x.addContactNamed(u"bob@x", u"Bobby"); }, "jid='bob@x' name='Bobby'"},
        {"requestDiscoItems", [](XmppConnectionPort& p) { return p.requestDiscoItems(u"svc.x", u"rooms"); },
         [](FastXmpp& x) { return x.requestDiscoItems(u"svc.x", u"rooms"); }, "disco#items' node='rooms'"},
        {"requestDiscoInfo", [](XmppConnectionPort& p) { return p.requestDiscoInfo(u"svc.x", u"info-node"); },
         [](FastXmpp& x) { return x.requestDiscoInfo(u"svc.x", u"info-node"); }, "disco#info' node='info-node'"},
        {"executeCommand",
         [](XmppConnectionPort& p) { return p.executeCommand(u"bot.x", u"cmd", u"s1", u"next", u"<x/>"); },
         [](FastXmpp& x) { return x.executeCommand(u"bot.x", u"cmd", u"s1", u"next", u"<x/>"); },
         "node='cmd' sessionid='s1' action='next'><x/></command>"},
        {"requestSearchForm", [](XmppConnectionPort& p) { return p.requestSearchForm(u"users.x"); },
         [](FastXmpp& x) { return x.requestSearchForm(u"users.x"); }, "to='users.x'"},
        {"submitSearchForm", [](XmppConnectionPort& p) { return p.submitSearchForm(u"users.x", u"<first/>"); },
         [](FastXmpp& x) { return x.submitSearchForm(u"users.x", u"<first/>"); }, "<first/>"},
        {"submitRegisterForm", [](XmppConnectionPort& p) { return p.submitRegisterForm(u"reg.x", u"<user/>"); },
         [](FastXmpp& x) { return x.submitRegisterForm(u"reg.x", u"<user/>"); }, "to='reg.x'"},
    };
    return table;
}

TEST(FastXmppConnectionTest, EachSenderReachesTheEngineWithItsArguments) {
    xmpptest::CapturedEngine captured;
    FastXmppConnection port(captured.takeEngine());
    for (const Sender& sender : senders()) {
        SCOPED_TRACE(sender.name);
        String portId;
        String directId;
        ASSERT_TRUE(sender.viaPort(port));
        const std::string viaPort = captured.sentWithId(portId);
        ASSERT_TRUE(sender.direct(captured.engine()));
        EXPECT_EQ(viaPort, captured.sentWithId(directId));
        EXPECT_NE(viaPort.find(sender.marks), std::string::npos) << viaPort;
    }
}

// The shared network object: made by the first sign-in, kept while the remote-log choice stays, replaced
// when it changes, and the replaced one stays usable for the call sessions that hold it.
TEST(FastXmppConnectorTest, SharedNetworkIsReplacedOnlyWhenTheLogChoiceChanges) {
    quorvalen::FastXmppConnector connector;
    EXPECT_EQ(connector.network(), nullptr);
    quorvalen::ServiceEndpoints endpoints;
    endpoints.stunHost = u"stun.example.test";
    endpoints.turnHost = u"turn.example.test";
    // The remote log on this machine, at a listener of the test's.
    UdpTestPeer logHost;
    logHost.listen();
    endpoints.logHost = u"127.0.0.1";
    endpoints.logPort = String::number(logHost.port());

    connector.prepareNetwork(false, endpoints);
    ZConnection* first = connector.network();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetLogger(), nullptr);
    ZString host;
    ZString port;
    first->GetSTUNServer(&host, &port);
    EXPECT_EQ(std::string(host.c_str()) + ":" + port.c_str(), "stun.example.test:19302");
    first->GetTURNServer(&host, &port);
    EXPECT_EQ(std::string(host.c_str()) + ":" + port.c_str(), "turn.example.test:19222");

    quorvalen::ServiceEndpoints others = endpoints;
    others.stunHost = u"other.example.test";
    others.turnHost = u"other.example.test";
    connector.prepareNetwork(false, others);
    EXPECT_EQ(connector.network(), first);

    // The first network took the service's own STUN and relay ports; this one takes the endpoints'.
    endpoints.stunPort = u"3479";
    endpoints.turnPort = u"3480";
    connector.prepareNetwork(true, endpoints);
    ASSERT_NE(connector.network(), first);
    EXPECT_NE(connector.network()->GetLogger(), nullptr);
    connector.network()->GetSTUNServer(&host, &port);
    EXPECT_EQ(std::string(host.c_str()) + ":" + port.c_str(), "stun.example.test:3479");
    connector.network()->GetTURNServer(&host, &port);
    EXPECT_EQ(std::string(host.c_str()) + ":" + port.c_str(), "turn.example.test:3480");
    // Its lines go to the service's log host.
    connector.network()->Start();
    ZLog(connector.network(), "to the log host");
    EXPECT_TRUE(logHost.waitForRequestHolding("to the log host", std::chrono::seconds(5)));
    first->GetSTUNServer(&host, &port);
    EXPECT_EQ(std::string(host.c_str()), "stun.example.test");
}

}  // namespace

#pragma once

#include "servers/FakeXmppServer.h"
#include "support/TestCa.h"
#include "support/TestSupport.h"

#include "base/Base64.h"
#include "net/ZConnection.h"
#include "xmpp/XmppConnectionSettings.h"
#include "xmpp/XmppStream.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace xmpptest {

/// A CA made for the test program, trusted through SSL_CERT_FILE, with a certificate for "localhost".
struct TrustedCa {
    TrustedCa() : ca(dir.path()), localhost(ca.issue("localhost", {"localhost"})) {
        setenv("SSL_CERT_FILE", ca.caCertPath().c_str(), 1);
    }
    testsupport::TempDir dir;
    testsupport::TestCa ca;
    testsupport::TestCa::Issued localhost;
};

/// Settings of alice@localhost signing in at 127.0.0.1:port.
inline quorvalen::XmppConnectionSettings aliceAt(int port, ZConnection* network) {
    quorvalen::XmppConnectionSettings settings;
    settings.account = u"Jabber";
    settings.username = u"alice@localhost";
    settings.password = u"alice-secret";
    settings.host = u"127.0.0.1";
    settings.port = quorvalen::String::number(port);
    settings.programVersion = u"1.0.0";
    settings.machineId = u"0a1b2c3d4e5f";
    settings.network = network;
    return settings;
}

/// Below the engine: a stream to the server's port without TLS, alice signed in with PLAIN and the stream
/// opened again (no resource bound yet). False at the first step that fails.
inline bool signInWithoutTls(quorvalen::XmppStream& stream, int port, ZConnection* network) {
    stream.connection().setNetwork(network);
    if (stream.connection().connect(u"127.0.0.1", quorvalen::String::number(port), false, u"localhost") !=
        0) {
        return false;
    }
    stream.resetInput();
    quorvalen::XmlElement answer;
    return stream.open(u"localhost") == 0 &&
           stream.send(u"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>" +
                       quorvalen::base64EncodeString(
                           quorvalen::String::fromBytes(std::string("\0alice\0alice-secret", 19))) +
                       "</auth>") == 0 &&
           stream.readElement(answer) == 0 && answer.name() == quorvalen::String("success") &&
           stream.open(u"localhost") == 0;
}

/// The server's side of a sign-in, piece by piece, for scripts of the fake server.
namespace script {
using testservers::FakeXmppServer;
namespace fake = testservers::fake;

inline const std::string kProceed = "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
inline const std::string kSuccess = "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>";
inline const std::string kBindFeatures = fake::features(
    "<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>"
    "<session xmlns='urn:ietf:params:xml:ns:xmpp-session'><optional/></session>");

inline std::string bindResult(const std::string& id) {
    return "<iq type='result' id='" + id +
           "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>alice@localhost/res</jid></bind></iq>";
}
inline std::string rosterResult(const std::string& id) {
    return "<iq type='result' id='" + id +
           "' to='alice@localhost/res'><query xmlns='jabber:iq:roster'><item jid='bob@localhost' "
           "subscription='both'/></query></iq>";
}

/// Header and features offering STARTTLS, the upgrade, and the features after it.
inline void starttls(FakeXmppServer& server, const std::vector<std::string>& mechanisms = {"PLAIN"}) {
    server.expect("<stream:stream").send(fake::greeting(true, {"PLAIN"}));
    server.expect("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>").send(kProceed).startTls();
    server.expect("<stream:stream").send(fake::greeting(false, mechanisms, "fake-2"));
}
/// After a SASL success: the restarted stream, bind and session with the roster in the same flight, their
/// ids counted from the first.
inline void bindAndSession(FakeXmppServer& server, int firstId = 1) {
    server.expect("<stream:stream").send(fake::streamHeader("fake-3") + kBindFeatures);
    server.expect("</bind></iq>").send(bindResult(std::to_string(firstId)));
    server.expect("jabber:iq:roster'/></iq>")
        .send("<iq type='result' id='" + std::to_string(firstId + 1) + "'/>" +
              rosterResult(std::to_string(firstId + 2)));
}
/// PLAIN accepted, then `bindAndSession`.
inline void signIn(FakeXmppServer& server) {
    server.expect("mechanism='PLAIN'").expect("</auth>").send(kSuccess);
    bindAndSession(server);
}
}  // namespace script

}  // namespace xmpptest

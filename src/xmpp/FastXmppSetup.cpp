// Connection set-up of FastXmpp: choosing the server, connecting, STARTTLS, compression, the registration
// and password-recovery exchanges, sign-in, resource binding, session, the roster request, and the read
// loop.

#include "base/HexText.h"
#include "base/TextUtils.h"
#include "base/XmlEscape.h"
#include "net/ZConnection.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/XmppNames.h"

namespace quorvalen {

namespace {

// Stanzas that may come before the answer to a bind or session request are passed over, but not without
// end.
constexpr int kMaxStanzasBeforeAnswer = 64;

const char* const kTlsNamespace = "urn:ietf:params:xml:ns:xmpp-tls";
const char* const kRegisterNamespace = "jabber:iq:register";
const char* const kRecoveryNamespace = "jabber:iq:passwordrecovery";

bool isNamed(XmlElement element, const char* name) {
    return element.name() == String(name);
}

}  // namespace

int resolveXmppServer(ZConnection* network, const String& domain, String& host, String& port,
                      const AbortSignal* abort) {
    host = String();
    port = String();
    if (network == nullptr) {
        return -1;
    }
    ZString foundHost(1024);
    ZString foundPort(1024);
    int result = network->ResolvSRV(ZString((String("_xmpp-client._tcp.") + domain.encodeUtf8()).c_str()),
                                    &foundHost, &foundPort, abort);
    if (result == 0) {
        host = String(foundHost.c_str()).decodeUtf8();
        port = String(foundPort.c_str());
    }
    return result;
}

bool FastXmpp::isSslAlways() const {
    return encryptionMode_ == String(encryptionmode::kSslAlways);
}

bool FastXmpp::isFixedPortAccount() const {
    return accountType_ == String(accounttype::kGoogleTalk) ||
           accountType_ == String(accounttype::kQuorvalen) ||
           accountType_ == String(accounttype::kRegisterQuorvalen);
}

String FastXmpp::directTlsPort() const {
    return isFixedPortAccount() ? settings_.fixedServerTlsPort : settings_.directTlsPort;
}

String FastXmpp::presetHost() const {
    if (accountType_ == String(accounttype::kGoogleTalk)) {
        return settings_.googleTalkHost;
    }
    if (accountType_ == String(accounttype::kQuorvalen) ||
        accountType_ == String(accounttype::kRegisterQuorvalen)) {
        return settings_.serviceDomain;
    }
    if (accountType_ == String(accounttype::kGizmoProject)) {
        return settings_.gizmoHost;
    }
    return domain_;
}

int FastXmpp::connectAndServe() {
    if (host_.isEmpty()) {
        String host;
        String port;
        if (resolveXmppServer(settings_.network, domain_, host, port, &abort_) == 0) {
            host_ = host;
            port_ = port;
            notify([&](FastXmppListener& l) { l.onXmppSrvResolved(host, port); });
            if (isSslAlways()) {
                port_ = directTlsPort();
            }
        } else {
            host_ = String();
            port_ = String();
        }
    }
    if (host_.isEmpty()) {
        host_ = presetHost();
    }
    if (!portSetting_.isEmpty()) {
        port_ = portSetting_;
    } else if (port_.isEmpty()) {
        port_ = isSslAlways() ? directTlsPort() : settings_.clientPort;
    }

    // The certificate must name the XMPP domain, whatever host the connection goes to.
    int result = stream_->connection().connect(host_, port_, isSslAlways(), domain_);
    if (result == 0) {
        stream_->resetInput();
        result = stream_->open(domain_);
    }
    if (result != 0) {
        notify([](FastXmppListener& l) { l.onXmppOpenConnectionFailed(); });
        return result;
    }
    notify([](FastXmppListener& l) { l.onXmppOpenConnection(); });

    result = negotiate();
    if (result != 0) {
        return result;
    }
    notify([](FastXmppListener& l) { l.onXmppConnect(); });
    if (!rosterLoaded_) {
        result = requestRoster();
        if (result != 0) {
            return result;
        }
    }
    if (accountType_ == String(accounttype::kGoogleTalk)) {
        result = requestSharedStatus();
        if (result != 0) {
            return result;
        }
    }
    notify([](FastXmppListener& l) { l.onXmppReady(); });

    XmlElement stanza;
    while (stream_->readElement(stanza) == 0) {
        dispatch(stanza);
    }
    return -1;
}

int FastXmpp::negotiate() {
    int result = negotiateTls();
    if (result == 0) {
        result = negotiateCompression();
    }
    if (result == 0 && registrationMode_) {
        result = formExchange(true);
    }
    if (result == 0 && recoveryMode_) {
        result = formExchange(false);
    }
    if (result != 0) {
        return result;
    }
    buildResource();
    bool sasl = true;
    result = authenticate(sasl);
    if (result != 0) {
        return result;
    }
    if (!sasl) {
        // The non-SASL login binds the resource it was given; there is no restart and no session.
        String jid = user_.toLowerCase() + "@" + domain_.toLowerCase() + "/" + getResource();
        std::lock_guard<std::mutex> hold(mutex_);
        fullJid_ = jid;
        bareJid_ = bareJid(jid);
        return 0;
    }
    result = stream_->open(domain_);
    if (result == 0) {
        // Servers offer compression once the client is signed in (and before resource binding).
        result = negotiateCompression();
    }
    if (result == 0) {
        result = bindResource();
    }
    if (result != 0) {
        return result;
    }
    return openSession();
}

int FastXmpp::negotiateTls() {
    bool always = encryptionMode_ == String(encryptionmode::kTlsAlways);
    if (!always && encryptionMode_ != String(encryptionmode::kTlsIfAvailable)) {
        return 0;
    }
    if (!stream_->starttlsOffered()) {
        return always ? -1 : 0;
    }
    XmlElement answer;
    int result = exchange(String("<starttls xmlns='") + kTlsNamespace + "'/>", answer);
    if (result != 0) {
        return result;
    }
    if (!isNamed(answer, "proceed")) {
        return -1;
    }
    result = stream_->connection().startTls();
    if (result != 0) {
        return result;
    }
    // Nothing received in the clear may be taken as part of the protected stream: neither bytes that came
    // behind the "proceed" nor the mechanisms offered before the upgrade.
    stream_->resetInput();
    stream_->clearMechanisms();
    return stream_->open(domain_);
}

int FastXmpp::negotiateCompression() {
    if (!compression_ || !stream_->zlibOffered() || stream_->connection().isCompressed()) {
        return 0;
    }
    XmlElement answer;
    int result = exchange(
        String("<compress xmlns='http://jabber.org/protocol/compress'><method>zlib</method></compress>"),
        answer);
    if (result != 0 || !isNamed(answer, "compressed")) {
        // A refusal leaves the stream as it was.
        return result;
    }
    result = stream_->connection().startCompression();
    if (result != 0) {
        return result;
    }
    // The server sends nothing more until the new header; whatever came uncompressed is not taken as part
    // of the compressed stream.
    stream_->resetInput();
    return stream_->open(domain_);
}

int FastXmpp::formExchange(bool registration) {
    const char* xmlns = registration ? kRegisterNamespace : kRecoveryNamespace;
    bool fetch = formPayload_.isEmpty();
    String id = nextId();
    String request = fetch ? "<iq type='get' id='" + id + "' xml:lang='" + xmlEscape(language_) +
                                 "'><query xmlns='" + xmlns + "'/></iq>"
                           : "<iq type='set' id='" + id + "'><query xmlns='" + xmlns + "'>" + formPayload_ +
                                 "</query></iq>";
    XmlElement answer;
    int result = exchange(request, answer);
    if (result != 0) {
        return result;
    }
    bool accepted = isNamed(answer, "iq") && answer.attribute("type") == String("result");
    String from = answer.attribute("from");
    XmlElement error = answer.child("error");
    notify([&](FastXmppListener& l) {
        if (fetch && accepted) {
            XmlElement query = answer.child("query");
            registration ? l.onXmppInbandRegistrationQuery(from, query)
                         : l.onXmppInbandPasswordRecoveryQuery(from, query);
        } else if (fetch) {
            registration ? l.onXmppInbandRegistrationQueryError(from, error)
                         : l.onXmppInbandPasswordRecoveryQueryError(from, error);
        } else if (accepted) {
            registration ? l.onXmppInbandRegistrationSuccess(from)
                         : l.onXmppInbandPasswordRecoverySuccess(from);
        } else {
            registration ? l.onXmppInbandRegistrationError(from, error)
                         : l.onXmppInbandPasswordRecoveryError(from, error);
        }
    });
    // Only an accepted registration goes on, to sign in to the new account.
    return registration && !fetch && accepted ? 0 : kExchangeFinished;
}

void FastXmpp::buildResource() {
    // Peers read the platform from the resource; what follows "quorvalen" is this build's.
    String machineHash = md5Hex(settings_.machineId.encodeUtf8()).substring(0, 8);
    String resource =
        String("quorvalen-Linux_") + settings_.programVersion + "_" + machineHash + "_" + randomText_(4);
    std::lock_guard<std::mutex> hold(mutex_);
    resource_ = resource;
}

int FastXmpp::exchange(const String& stanza, XmlElement& answer) {
    int result = stream_->send(stanza);
    return result != 0 ? result : stream_->readElement(answer);
}

int FastXmpp::exchangeById(const String& stanza, const String& id, XmlElement& out) {
    int result = stream_->send(stanza);
    if (result != 0) {
        return result;
    }
    for (int skipped = 0; skipped <= kMaxStanzasBeforeAnswer; ++skipped) {
        int result = stream_->readElement(out);
        if (result != 0) {
            return result;
        }
        if (isNamed(out, "iq") && out.attribute("id") == id) {
            return 0;
        }
        // A server may ping from the moment the resource is bound, and drops a client that leaves its ping
        // unanswered for long: one that comes before the session's answer is answered at once.
        if (isPing(out)) {
            result = stream_->send(emptyResult(out.attribute("from"), out.attribute("id")));
            if (result != 0) {
                return result;
            }
        }
    }
    out = XmlElement();
    return -1;
}

int FastXmpp::bindResource() {
    String id = nextId();
    XmlElement answer;
    int result = exchangeById("<iq type='set' id='" + id +
                                  "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><resource>" +
                                  xmlEscape(getResource()) + "</resource></bind></iq>",
                              id, answer);
    if (result != 0) {
        return result;
    }
    if (answer.attribute("type") != String("result")) {
        return -1;
    }
    String jid = answer.child("bind").child("jid").text();
    if (jid.isEmpty()) {
        return -1;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    fullJid_ = jid;
    bareJid_ = bareJid(jid);
    return 0;
}

String FastXmpp::rosterRequest(const String& id) const {
    if (accountType_ == String(accounttype::kGoogleTalk)) {
        return "<iq xmlns='jabber:client' id='" + id +
               "' type='get'><query xmlns='jabber:iq:roster' xmlns:gr='google:roster' gr:ext='2'/></iq>";
    }
    return "<iq xmlns='jabber:client' id='" + id + "' type='get'><query xmlns='jabber:iq:roster'/></iq>";
}

int FastXmpp::openSession() {
    String id = nextId();
    String request = "<iq to='" + xmlEscape(domain_) + "' type='set' id='" + id +
                     "'><session xmlns='urn:ietf:params:xml:ns:xmpp-session'/></iq>";
    // The roster request needs nothing from the session's answer, so both leave in one flight and the
    // roster arrives one round trip earlier.
    if (!rosterLoaded_) {
        request += rosterRequest(nextId());
        rosterRequested_ = true;
    }
    XmlElement answer;
    int result = exchangeById(request, id, answer);
    if (result != 0) {
        return result;
    }
    return answer.attribute("type") == String("result") ? 0 : -1;
}

int FastXmpp::requestRoster() {
    if (!rosterRequested_) {
        int result = stream_->send(rosterRequest(nextId()));
        if (result != 0) {
            return result;
        }
        rosterRequested_ = true;
    }
    XmlElement answer;
    int result = stream_->readElement(answer);
    if (result != 0) {
        return result;
    }
    dispatch(answer);
    return 0;
}

int FastXmpp::requestSharedStatus() {
    XmlElement answer;
    int result = exchange(
        "<iq type='get' id='" + nextId() + "'><query xmlns='google:shared-status' version='2'/></iq>",
        answer);
    if (result != 0) {
        return result;
    }
    dispatch(answer);
    return 0;
}

}  // namespace quorvalen

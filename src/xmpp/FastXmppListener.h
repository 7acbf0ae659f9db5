#pragma once

#include "base/String.h"
#include "base/Vector.h"
#include "base/XmlElement.h"
#include "xmpp/DiscoItem.h"

namespace quorvalen {

/// Everything the XMPP engine (`FastXmpp`) tells the application, one operation per event.
///
/// Thread: every operation except `onXmppError` is called on the connection's own thread, one at a time, in
/// the order the stanzas arrived. `onXmppError` is also called on the thread of a sender whose write
/// failed. An implementation returns quickly (the engine reads nothing more until it does), never calls the
/// engine's read side, and copies what it keeps: `XmlElement` views and the references die with the call.
///
/// Arguments: from is the stanza's "from" attribute as received, id its "id"; an absent attribute is empty.
/// An error element is the stanza's "error" child; a query its "query" child.
///
/// Lifetime: the engine never owns or deletes its listener. A normal connection produces, in order:
/// `onXmppSrvResolved` (only after a successful look-up), `onXmppOpenConnection` or
/// `onXmppOpenConnectionFailed`, the events of a registration or recovery exchange, `onXmppConnect`, the
/// roster, `onXmppReady`, the stanza events, and finally exactly one of `onXmppError`, `onXmppAuthFailed`,
/// `onXmppCaptchaRequired` or nothing (a registration or recovery exchange that ended as planned).
///
/// The operations marked "never called" keep their place for implementations that mirror the whole set.
class FastXmppListener {
public:
    /// The connection ended with this code (see `FastXmpp::run`), or a sender's write failed.
    virtual void onXmppError(int code) = 0;
    /// The TCP connection is made and the XML stream open.
    virtual void onXmppOpenConnection() = 0;
    /// Signed in: authentication, resource binding and session succeeded.
    virtual void onXmppConnect() = 0;
    /// After the roster (and shared-status) requests, just before the read loop starts.
    virtual void onXmppReady() = 0;
    /// The connection ended because the credentials were refused.
    virtual void onXmppAuthFailed() = 0;
    /// A roster result or push, the whole iq; only from the account's server (without from, or from the
    /// account's bare JID). The engine acknowledges a push once this call has returned.
    virtual void onXmppRoster(XmlElement iq) = 0;
    /// A presence that is not from a room.
    virtual void onXmppPresence(XmlElement presence) = 0;
    /// A subscription request that was not answered automatically, or one that a transport of the service
    /// passed on (its item's jid).
    virtual void onXmppSubscribe(const String& jid) = 0;
    /// A message with a non-empty body.
    virtual void onXmppMessage(const String& from, const String& body) = 0;
    /// The chat state "composing".
    virtual void onXmppComposeMessageStart(const String& from) = 0;
    /// Any other chat state.
    virtual void onXmppComposeMessageStop(const String& from) = 0;
    /// Never called.
    virtual void onXmppSpare11() = 0;
    /// A groupchat message with a body or a subject (either may be empty). stamp: when the room sent it
    /// from its history, the legacy UTC stamp CCYYMMDDThh:mm:ss (also when the server gave the current
    /// form); empty for a live message.
    virtual void onXmppGroupMessage(const String& from, const String& body, const String& stamp,
                                    const String& subject) = 0;
    /// An error presence from a room (with the room's child, or from a room this connection sent a join
    /// presence to): the error's "code" attribute and the text of its "text" child.
    virtual void onXmppGroupChatError(const String& from, const String& code, const String& text) = 0;
    /// A presence carrying the multi-user-chat extension.
    virtual void onXmppGroupChatPresence(XmlElement presence) = 0;
    /// A room administration list result, only as the answer to `requestRoomAffiliationList` from the
    /// room asked, with the affiliation that request asked for (so that answers to several lists of one
    /// room are told apart, an empty list included).
    virtual void onXmppMucList(const String& from, int affiliation, XmlElement query) = 0;
    /// A room configuration result: the data form of its query; only as the answer to a request registered
    /// as `FastXmpp::kMucOwnerForm`, from the room asked.
    virtual void onXmppMucOwnerForm(const String& from, XmlElement form) = 0;
    virtual void onXmppVCard(const String& from, XmlElement vCard) = 0;
    virtual void onXmppVCardError(const String& from, XmlElement error) = 0;
    /// Never called.
    virtual void onXmppSpare19(const String& from, XmlElement error) = 0;
    // The requests reported by the next four calls, `onXmppBytestreamQuery`, `onXmppDiscoInfoRequest`,
    // `onXmppVersionRequest` and `onXmppLastActivityRequest` are not served by this program: the engine
    // refuses each with service-unavailable right after the call, so a listener only takes note.
    virtual void onXmppFileOffer(const String& from, const String& id, XmlElement si) = 0;
    virtual void onXmppIbbOpen(const String& from, const String& id, XmlElement open) = 0;
    /// carrier: 0 when the data came in a message (nothing is answered), 1 in an iq.
    virtual void onXmppIbbData(const String& from, const String& id, XmlElement data, int carrier) = 0;
    virtual void onXmppIbbClose(const String& from, const String& id, XmlElement close) = 0;
    /// Never called.
    virtual void onXmppSiResult(const String& from, const String& id, XmlElement si) = 0;
    /// Never called.
    virtual void onXmppSpare25(const String& from, const String& id) = 0;
    /// Never called.
    virtual void onXmppTransferError(const String& from, const String& id, XmlElement error) = 0;
    /// Never called.
    virtual void onXmppStreamhost(const String& from, const String& id, XmlElement streamhost) = 0;
    /// Never called.
    virtual void onXmppProxyFound(const String& jid) = 0;
    /// Never called.
    virtual void onXmppStreamhostUsed(const String& jid, const String& id) = 0;
    /// Never called.
    virtual void onXmppSpare30(const String& from, const String& id) = 0;
    /// A SOCKS5 bytestream offer; refused by the engine (see the file offer).
    virtual void onXmppBytestreamQuery(const String& from, const String& id, XmlElement query) = 0;
    /// An iq carrying a call-session element, the whole stanza.
    virtual void onXmppSession(XmlElement iq) = 0;
    /// Never called.
    virtual void onXmppSpare33(const String& argument) = 0;
    /// An iq carrying the service's own element with a body, from the service's bot (the bare JID of the
    /// settings; anyone else's is ignored). The body comes first.
    virtual void onXmppHalvermossMessage(const String& body, const String& from) = 0;
    /// Never called.
    virtual void onXmppSpare35(const String& from, XmlElement error) = 0;
    /// A message of type error.
    virtual void onXmppErrorMessage(const String& from, const String& code, const String& text) = 0;
    virtual void onXmppDiscoItems(const String& from, Vector<DiscoItem>& items) = 0;
    virtual void onXmppDiscoItemsError(const String& from, XmlElement error) = 0;
    virtual void onXmppDiscoInfo(const String& from, Vector<DiscoIdentity>& identities,
                                 Vector<String>& features) = 0;
    virtual void onXmppDiscoInfoError(const String& from, XmlElement error) = 0;
    virtual void onXmppRegisterForm(const String& from, XmlElement query) = 0;
    virtual void onXmppRegisterFormError(const String& from, XmlElement error) = 0;
    virtual void onXmppRegisterSubmitError(const String& from, XmlElement error) = 0;
    virtual void onXmppExecuteCommandResult(const String& from, XmlElement command) = 0;
    virtual void onXmppExecuteCommandError(const String& from, XmlElement error) = 0;
    virtual void onXmppSearchForm(const String& from, XmlElement query) = 0;
    virtual void onXmppSearchFormError(const String& from, XmlElement error) = 0;
    virtual void onXmppSearchResult(const String& from, XmlElement query) = 0;
    virtual void onXmppSearchError(const String& from, XmlElement error) = 0;
    /// A disco#info get addressed to this client; refused by the engine (see the file offer).
    virtual void onXmppDiscoInfoRequest(const String& from, const String& id) = 0;
    /// Never called.
    virtual void onXmppSpare51(const String& from, const String& id, XmlElement query) = 0;
    /// The account server's shared status was stored in the engine; read it through its getters.
    virtual void onXmppSharedStatus() = 0;
    /// A software-version get; refused by the engine (see the file offer).
    virtual void onXmppVersionRequest(const String& from, const String& id) = 0;
    /// Never called.
    virtual void onXmppErrorUserCancel() = 0;
    /// The connection ended because the token service demands a CAPTCHA.
    virtual void onXmppCaptchaRequired(const String& token) = 0;
    /// The DNS SRV look-up named this server.
    virtual void onXmppSrvResolved(const String& host, const String& port) = 0;
    /// The TCP connection, the TLS handshake or the stream open failed; `onXmppError` follows.
    virtual void onXmppOpenConnectionFailed() = 0;
    /// Never called.
    virtual void onXmppVersionResult(const String& from, const String& name, const String& version,
                                     const String& os) = 0;
    /// Never called.
    virtual void onXmppVersionError(const String& from, XmlElement error) = 0;
    virtual void onXmppRegisterSubmitOk(const String& from) = 0;
    /// A last-activity get; refused by the engine (see the file offer).
    virtual void onXmppLastActivityRequest(const String& from, const String& id) = 0;
    /// The account server's registration form during sign-up.
    virtual void onXmppInbandRegistrationQuery(const String& from, XmlElement query) = 0;
    virtual void onXmppInbandRegistrationQueryError(const String& from, XmlElement error) = 0;
    virtual void onXmppInbandRegistrationError(const String& from, XmlElement error) = 0;
    /// The account was registered; sign-in continues on the same connection.
    virtual void onXmppInbandRegistrationSuccess(const String& from) = 0;
    /// Never called.
    virtual void onXmppSpare66(const String& argument, XmlElement element) = 0;
    /// Never called.
    virtual void onXmppSpare67(const String& argument, XmlElement element) = 0;
    virtual void onXmppInbandPasswordRecoveryQuery(const String& from, XmlElement query) = 0;
    virtual void onXmppInbandPasswordRecoveryQueryError(const String& from, XmlElement error) = 0;
    virtual void onXmppInbandPasswordRecoveryError(const String& from, XmlElement error) = 0;
    virtual void onXmppInbandPasswordRecoverySuccess(const String& from) = 0;

protected:
    // Never deleted through this interface.
    ~FastXmppListener() = default;
};

}  // namespace quorvalen

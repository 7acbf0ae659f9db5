/*
 * Supplies a do-nothing implementation of the FastXmppListener interface. Events arrive through
 * the notify calls in FastXmpp, and each one ends here in an empty body, so the connection code
 * runs the same path whichever listener is installed. The methods share no state, return nothing
 * and may be called in any order. Because they report nothing back, FastXmpp must not depend on a
 * listener to decide how a connection goes on.
 */
#pragma once

#include "xmpp/FastXmppListener.h"

namespace quorvalen {

/// A listener that ignores every event. Each `FastXmpp` embeds one and switches to it when it is stopped or
/// destroyed, so nothing reaches the application from a retired connection. No data; any thread.
class FastXmppNullListener : public FastXmppListener {
public:
    // Parameters stay unnamed since no body reads them. The override keyword makes the compiler
    // reject a method whose signature no longer matches the base class, so a changed event cannot
    // turn silently into an unrelated method.
    void onXmppError(int) override {}
    void onXmppOpenConnection() override {}
    void onXmppConnect() override {}
    // connectAndServe goes into its read loop straight after this event, so ignoring it does not
    // hold up the reading of stanzas.
    void onXmppReady() override {}
    void onXmppAuthFailed() override {}
    void onXmppRoster(XmlElement) override {}
    void onXmppPresence(XmlElement) override {}
    void onXmppSubscribe(const String&) override {}
    void onXmppMessage(const String&, const String&) override {}
    void onXmppComposeMessageStart(const String&) override {}
    void onXmppComposeMessageStop(const String&) override {}
    void onXmppSpare11() override {}
    void onXmppGroupMessage(const String&, const String&, const String&, const String&) override {}
    void onXmppGroupChatError(const String&, const String&, const String&) override {}
    void onXmppGroupChatPresence(XmlElement) override {}
    void onXmppMucList(const String&, int, XmlElement) override {}
    void onXmppMucOwnerForm(const String&, XmlElement) override {}
    void onXmppVCard(const String&, XmlElement) override {}
    void onXmppVCardError(const String&, XmlElement) override {}
    void onXmppSpare19(const String&, XmlElement) override {}
    void onXmppFileOffer(const String&, const String&, XmlElement) override {}
    void onXmppIbbOpen(const String&, const String&, XmlElement) override {}
    void onXmppIbbData(const String&, const String&, XmlElement, int) override {}
    void onXmppIbbClose(const String&, const String&, XmlElement) override {}
    void onXmppSiResult(const String&, const String&, XmlElement) override {}
    void onXmppSpare25(const String&, const String&) override {}
    void onXmppTransferError(const String&, const String&, XmlElement) override {}
    void onXmppStreamhost(const String&, const String&, XmlElement) override {}
    void onXmppProxyFound(const String&) override {}
    void onXmppStreamhostUsed(const String&, const String&) override {}
    void onXmppSpare30(const String&, const String&) override {}
    void onXmppBytestreamQuery(const String&, const String&, XmlElement) override {}
    void onXmppSession(XmlElement) override {}
    void onXmppSpare33(const String&) override {}
    void onXmppHalvermossMessage(const String&, const String&) override {}
    void onXmppSpare35(const String&, XmlElement) override {}
    void onXmppErrorMessage(const String&, const String&, const String&) override {}
    // The vector is a non-const reference to a local of onDiscoItemsResult. It is left as it came
    // and dies with that call.
    void onXmppDiscoItems(const String&, Vector<DiscoItem>&) override {}
    void onXmppDiscoItemsError(const String&, XmlElement) override {}
    void onXmppDiscoInfo(const String&, Vector<DiscoIdentity>&, Vector<String>&) override {}
    void onXmppDiscoInfoError(const String&, XmlElement) override {}
    void onXmppRegisterForm(const String&, XmlElement) override {}
    void onXmppRegisterFormError(const String&, XmlElement) override {}
    void onXmppRegisterSubmitError(const String&, XmlElement) override {}
    void onXmppExecuteCommandResult(const String&, XmlElement) override {}
    void onXmppExecuteCommandError(const String&, XmlElement) override {}
    void onXmppSearchForm(const String&, XmlElement) override {}
    void onXmppSearchFormError(const String&, XmlElement) override {}
    void onXmppSearchResult(const String&, XmlElement) override {}
    void onXmppSearchError(const String&, XmlElement) override {}
    void onXmppDiscoInfoRequest(const String&, const String&) override {}
    void onXmppSpare51(const String&, const String&, XmlElement) override {}
    // onSharedStatus stores the new lists, text and show value before it notifies, so dropping
    // this event loses the notice but not the state.
    void onXmppSharedStatus() override {}
    void onXmppVersionRequest(const String&, const String&) override {}
    void onXmppErrorUserCancel() override {}
    void onXmppCaptchaRequired(const String&) override {}
    // host_ and port_ are already set when this is raised, so ignoring it does not change which
    // server is used.
    void onXmppSrvResolved(const String&, const String&) override {}
    // The failure is not lost here: connectAndServe also returns the error code to its caller.
    void onXmppOpenConnectionFailed() override {}
    void onXmppVersionResult(const String&, const String&, const String&, const String&) override {}
    void onXmppVersionError(const String&, XmlElement) override {}
    void onXmppRegisterSubmitOk(const String&) override {}
    void onXmppLastActivityRequest(const String&, const String&) override {}
    void onXmppInbandRegistrationQuery(const String&, XmlElement) override {}
    void onXmppInbandRegistrationQueryError(const String&, XmlElement) override {}
    void onXmppInbandRegistrationError(const String&, XmlElement) override {}
    // formExchange takes its result from the server's answer and not from the listener, so an
    // accepted registration still goes on to sign in when this body swallows the event.
    void onXmppInbandRegistrationSuccess(const String&) override {}
    void onXmppSpare66(const String&, XmlElement) override {}
    void onXmppSpare67(const String&, XmlElement) override {}
    void onXmppInbandPasswordRecoveryQuery(const String&, XmlElement) override {}
    void onXmppInbandPasswordRecoveryQueryError(const String&, XmlElement) override {}
    void onXmppInbandPasswordRecoveryError(const String&, XmlElement) override {}
    void onXmppInbandPasswordRecoverySuccess(const String&) override {}
};

}  // namespace quorvalen

#pragma once

#include "xmpp/FastXmppListener.h"

#include <functional>
#include <string>

namespace quorvalen {

/// A listener that turns every event into one line of text: the operation's name, then each argument after
/// a space (texts as they are, elements as their XML, numbers in decimal, lists as their entries joined by
/// "|" and ","), with line breaks written as "\\n". The line goes to the sink on the thread of the event.
/// No event carries the account's password; the user names and passwords of call candidates that elements
/// carry are masked (`maskCheckSecrets`).
class EventLineListener : public FastXmppListener {
public:
    using Sink = std::function<void(const std::string& line)>;

    explicit EventLineListener(Sink sink) : sink_(std::move(sink)) {}
    virtual ~EventLineListener() = default;

    void onXmppError(int code) override { emit("onXmppError", code); }
    void onXmppOpenConnection() override { emit("onXmppOpenConnection"); }
    void onXmppConnect() override { emit("onXmppConnect"); }
    void onXmppReady() override { emit("onXmppReady"); }
    void onXmppAuthFailed() override { emit("onXmppAuthFailed"); }
    void onXmppRoster(XmlElement iq) override { emit("onXmppRoster", iq); }
    void onXmppPresence(XmlElement presence) override { emit("onXmppPresence", presence); }
    void onXmppSubscribe(const String& jid) override { emit("onXmppSubscribe", jid); }
    void onXmppMessage(const String& from, const String& body) override { emit("onXmppMessage", from, body); }
    void onXmppComposeMessageStart(const String& from) override { emit("onXmppComposeMessageStart", from); }
    void onXmppComposeMessageStop(const String& from) override { emit("onXmppComposeMessageStop", from); }
    void onXmppSpare11() override { emit("onXmppSpare11"); }
    void onXmppGroupMessage(const String& from, const String& body, const String& stamp,
                            const String& subject) override {
        emit("onXmppGroupMessage", from, body, stamp, subject);
    }
    void onXmppGroupChatError(const String& from, const String& code, const String& text) override {
        emit("onXmppGroupChatError", from, code, text);
    }
    void onXmppGroupChatPresence(XmlElement presence) override { emit("onXmppGroupChatPresence", presence); }
    void onXmppMucList(const String& from, int affiliation, XmlElement query) override {
        emit("onXmppMucList", from, affiliation, query);
    }
    void onXmppMucOwnerForm(const String& from, XmlElement form) override {
        emit("onXmppMucOwnerForm", from, form);
    }
    void onXmppVCard(const String& from, XmlElement vCard) override { emit("onXmppVCard", from, vCard); }
    void onXmppVCardError(const String& from, XmlElement error) override {
        emit("onXmppVCardError", from, error);
    }
    void onXmppSpare19(const String& from, XmlElement error) override { emit("onXmppSpare19", from, error); }
    void onXmppFileOffer(const String& from, const String& id, XmlElement si) override {
        emit("onXmppFileOffer", from, id, si);
    }
    void onXmppIbbOpen(const String& from, const String& id, XmlElement open) override {
        emit("onXmppIbbOpen", from, id, open);
    }
    void onXmppIbbData(const String& from, const String& id, XmlElement data, int carrier) override {
        emit("onXmppIbbData", from, id, data, carrier);
    }
    void onXmppIbbClose(const String& from, const String& id, XmlElement close) override {
        emit("onXmppIbbClose", from, id, close);
    }
    void onXmppSiResult(const String& from, const String& id, XmlElement si) override {
        emit("onXmppSiResult", from, id, si);
    }
    void onXmppSpare25(const String& from, const String& id) override { emit("onXmppSpare25", from, id); }
    void onXmppTransferError(const String& from, const String& id, XmlElement error) override {
        emit("onXmppTransferError", from, id, error);
    }
    void onXmppStreamhost(const String& from, const String& id, XmlElement streamhost) override {
        emit("onXmppStreamhost", from, id, streamhost);
    }
    void onXmppProxyFound(const String& jid) override { emit("onXmppProxyFound", jid); }
    void onXmppStreamhostUsed(const String& jid, const String& id) override {
        emit("onXmppStreamhostUsed", jid, id);
    }
    void onXmppSpare30(const String& from, const String& id) override { emit("onXmppSpare30", from, id); }
    void onXmppBytestreamQuery(const String& from, const String& id, XmlElement query) override {
        emit("onXmppBytestreamQuery", from, id, query);
    }
    void onXmppSession(XmlElement iq) override { emit("onXmppSession", iq); }
    void onXmppSpare33(const String& argument) override { emit("onXmppSpare33", argument); }
    void onXmppHalvermossMessage(const String& body, const String& from) override {
        emit("onXmppHalvermossMessage", body, from);
    }
    void onXmppSpare35(const String& from, XmlElement error) override { emit("onXmppSpare35", from, error); }
    void onXmppErrorMessage(const String& from, const String& code, const String& text) override {
        emit("onXmppErrorMessage", from, code, text);
    }
    void onXmppDiscoItems(const String& from, Vector<DiscoItem>& items) override {
        emit("onXmppDiscoItems", from, items);
    }
    void onXmppDiscoItemsError(const String& from, XmlElement error) override {
        emit("onXmppDiscoItemsError", from, error);
    }
    void onXmppDiscoInfo(const String& from, Vector<DiscoIdentity>& identities,
                         Vector<String>& features) override {
        emit("onXmppDiscoInfo", from, identities, features);
    }
    void onXmppDiscoInfoError(const String& from, XmlElement error) override {
        emit("onXmppDiscoInfoError", from, error);
    }
    void onXmppRegisterForm(const String& from, XmlElement query) override {
        emit("onXmppRegisterForm", from, query);
    }
    void onXmppRegisterFormError(const String& from, XmlElement error) override {
        emit("onXmppRegisterFormError", from, error);
    }
    void onXmppRegisterSubmitError(const String& from, XmlElement error) override {
        emit("onXmppRegisterSubmitError", from, error);
    }
    void onXmppExecuteCommandResult(const String& from, XmlElement command) override {
        emit("onXmppExecuteCommandResult", from, command);
    }
    void onXmppExecuteCommandError(const String& from, XmlElement error) override {
        emit("onXmppExecuteCommandError", from, error);
    }
    void onXmppSearchForm(const String& from, XmlElement query) override {
        emit("onXmppSearchForm", from, query);
    }
    void onXmppSearchFormError(const String& from, XmlElement error) override {
        emit("onXmppSearchFormError", from, error);
    }
    void onXmppSearchResult(const String& from, XmlElement query) override {
        emit("onXmppSearchResult", from, query);
    }
    void onXmppSearchError(const String& from, XmlElement error) override {
        emit("onXmppSearchError", from, error);
    }
    void onXmppDiscoInfoRequest(const String& from, const String& id) override {
        emit("onXmppDiscoInfoRequest", from, id);
    }
    void onXmppSpare51(const String& from, const String& id, XmlElement query) override {
        emit("onXmppSpare51", from, id, query);
    }
    void onXmppSharedStatus() override { emit("onXmppSharedStatus"); }
    void onXmppVersionRequest(const String& from, const String& id) override {
        emit("onXmppVersionRequest", from, id);
    }
    void onXmppErrorUserCancel() override { emit("onXmppErrorUserCancel"); }
    void onXmppCaptchaRequired(const String& token) override { emit("onXmppCaptchaRequired", token); }
    void onXmppSrvResolved(const String& host, const String& port) override {
        emit("onXmppSrvResolved", host, port);
    }
    void onXmppOpenConnectionFailed() override { emit("onXmppOpenConnectionFailed"); }
    void onXmppVersionResult(const String& from, const String& name, const String& version,
                             const String& os) override {
        emit("onXmppVersionResult", from, name, version, os);
    }
    void onXmppVersionError(const String& from, XmlElement error) override {
        emit("onXmppVersionError", from, error);
    }
    void onXmppRegisterSubmitOk(const String& from) override { emit("onXmppRegisterSubmitOk", from); }
    void onXmppLastActivityRequest(const String& from, const String& id) override {
        emit("onXmppLastActivityRequest", from, id);
    }
    void onXmppInbandRegistrationQuery(const String& from, XmlElement query) override {
        emit("onXmppInbandRegistrationQuery", from, query);
    }
    void onXmppInbandRegistrationQueryError(const String& from, XmlElement error) override {
        emit("onXmppInbandRegistrationQueryError", from, error);
    }
    void onXmppInbandRegistrationError(const String& from, XmlElement error) override {
        emit("onXmppInbandRegistrationError", from, error);
    }
    void onXmppInbandRegistrationSuccess(const String& from) override {
        emit("onXmppInbandRegistrationSuccess", from);
    }
    void onXmppSpare66(const String& argument, XmlElement element) override {
        emit("onXmppSpare66", argument, element);
    }
    void onXmppSpare67(const String& argument, XmlElement element) override {
        emit("onXmppSpare67", argument, element);
    }
    void onXmppInbandPasswordRecoveryQuery(const String& from, XmlElement query) override {
        emit("onXmppInbandPasswordRecoveryQuery", from, query);
    }
    void onXmppInbandPasswordRecoveryQueryError(const String& from, XmlElement error) override {
        emit("onXmppInbandPasswordRecoveryQueryError", from, error);
    }
    void onXmppInbandPasswordRecoveryError(const String& from, XmlElement error) override {
        emit("onXmppInbandPasswordRecoveryError", from, error);
    }
    void onXmppInbandPasswordRecoverySuccess(const String& from) override {
        emit("onXmppInbandPasswordRecoverySuccess", from);
    }

private:
    static std::string format(const String& text);
    static std::string format(XmlElement element);
    static std::string format(int number);
    static std::string format(const Vector<DiscoItem>& items);
    static std::string format(const Vector<DiscoIdentity>& identities);
    static std::string format(const Vector<String>& texts);

    template <typename... Args>
    void emit(const char* name, const Args&... args) {
        std::string line = name;
        ((line += " " + format(args)), ...);
        sink_(line);
    }

    Sink sink_;
};

}  // namespace quorvalen

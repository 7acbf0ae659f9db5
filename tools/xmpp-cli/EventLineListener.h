/*
 * Turns XMPP listener callbacks into lines of text and passes each line to one sink. A callback
 * hands its name and arguments to writeEvent, which picks a format overload for each argument by
 * its type, joins the results with spaces and calls the sink before the callback returns. The sink
 * is the only state, so the callbacks may come in any order. Derived listeners override single
 * callbacks to react to them as well.
 */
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

    // The sink must hold a callable: calling an empty std::function throws std::bad_function_call
    // at the first event.
    explicit EventLineListener(Sink sink) : sink_(std::move(sink)) {}
    virtual ~EventLineListener() = default;

    // An override in a derived class replaces this body, so it has to call this version if the
    // line should still be written.
    void onXmppError(int code) override { writeEvent("onXmppError", code); }
    void onXmppOpenConnection() override { writeEvent("onXmppOpenConnection"); }
    void onXmppConnect() override { writeEvent("onXmppConnect"); }
    void onXmppReady() override { writeEvent("onXmppReady"); }
    void onXmppAuthFailed() override { writeEvent("onXmppAuthFailed"); }
    void onXmppRoster(XmlElement iq) override { writeEvent("onXmppRoster", iq); }
    void onXmppPresence(XmlElement presence) override { writeEvent("onXmppPresence", presence); }
    void onXmppSubscribe(const String& jid) override { writeEvent("onXmppSubscribe", jid); }
    // The body stands last, so its own spaces can't be mistaken for the start of a further
    // argument. A body of two lines, "a" and "b", ends the line as a\nb.
    void onXmppMessage(const String& from, const String& body) override {
        writeEvent("onXmppMessage", from, body);
    }
    void onXmppComposeMessageStart(const String& from) override {
        writeEvent("onXmppComposeMessageStart", from);
    }
    void onXmppComposeMessageStop(const String& from) override {
        writeEvent("onXmppComposeMessageStop", from);
    }
    void onXmppSpare11() override { writeEvent("onXmppSpare11"); }
    // Arguments are neither quoted nor counted. An empty stamp shows as two spaces in a row, and a
    // body with spaces spreads over several words, so the fields can't be told apart by position
    // alone.
    void onXmppGroupMessage(const String& from, const String& body, const String& stamp,
                            const String& subject) override {
        writeEvent("onXmppGroupMessage", from, body, stamp, subject);
    }
    // The code is text here, unlike the int of onXmppError, and so passes through the string
    // overload unchanged apart from escaping.
    void onXmppGroupChatError(const String& from, const String& code, const String& text) override {
        writeEvent("onXmppGroupChatError", from, code, text);
    }
    void onXmppGroupChatPresence(XmlElement presence) override {
        writeEvent("onXmppGroupChatPresence", presence);
    }
    // The affiliation is printed as its bare number between the sender and the XML.
    void onXmppMucList(const String& from, int affiliation, XmlElement query) override {
        writeEvent("onXmppMucList", from, affiliation, query);
    }
    void onXmppMucOwnerForm(const String& from, XmlElement form) override {
        writeEvent("onXmppMucOwnerForm", from, form);
    }
    void onXmppVCard(const String& from, XmlElement vCard) override {
        writeEvent("onXmppVCard", from, vCard);
    }
    void onXmppVCardError(const String& from, XmlElement error) override {
        writeEvent("onXmppVCardError", from, error);
    }
    void onXmppSpare19(const String& from, XmlElement error) override {
        writeEvent("onXmppSpare19", from, error);
    }
    // The sender and id come before the element, so the long XML, which has spaces of its own,
    // ends the line.
    void onXmppFileOffer(const String& from, const String& id, XmlElement si) override {
        writeEvent("onXmppFileOffer", from, id, si);
    }
    void onXmppIbbOpen(const String& from, const String& id, XmlElement open) override {
        writeEvent("onXmppIbbOpen", from, id, open);
    }
    // The whole element is written, content included, so the line grows with the data block. The
    // carrier number follows the XML as the last word of the line.
    void onXmppIbbData(const String& from, const String& id, XmlElement data, int carrier) override {
        writeEvent("onXmppIbbData", from, id, data, carrier);
    }
    void onXmppIbbClose(const String& from, const String& id, XmlElement close) override {
        writeEvent("onXmppIbbClose", from, id, close);
    }
    void onXmppSiResult(const String& from, const String& id, XmlElement si) override {
        writeEvent("onXmppSiResult", from, id, si);
    }
    void onXmppSpare25(const String& from, const String& id) override {
        writeEvent("onXmppSpare25", from, id);
    }
    void onXmppTransferError(const String& from, const String& id, XmlElement error) override {
        writeEvent("onXmppTransferError", from, id, error);
    }
    void onXmppStreamhost(const String& from, const String& id, XmlElement streamhost) override {
        writeEvent("onXmppStreamhost", from, id, streamhost);
    }
    void onXmppProxyFound(const String& jid) override { writeEvent("onXmppProxyFound", jid); }
    // The address comes first and the id second, as in the callbacks that take a sender and an id.
    void onXmppStreamhostUsed(const String& jid, const String& id) override {
        writeEvent("onXmppStreamhostUsed", jid, id);
    }
    void onXmppSpare30(const String& from, const String& id) override {
        writeEvent("onXmppSpare30", from, id);
    }
    void onXmppBytestreamQuery(const String& from, const String& id, XmlElement query) override {
        writeEvent("onXmppBytestreamQuery", from, id, query);
    }
    void onXmppSession(XmlElement iq) override { writeEvent("onXmppSession", iq); }
    void onXmppSpare33(const String& argument) override { writeEvent("onXmppSpare33", argument); }
    // The body comes before the sender here, the reverse of onXmppMessage. The line keeps the
    // callback's order, so a reader of the output must treat the two events differently.
    void onXmppHalvermossMessage(const String& body, const String& from) override {
        writeEvent("onXmppHalvermossMessage", body, from);
    }
    void onXmppSpare35(const String& from, XmlElement error) override {
        writeEvent("onXmppSpare35", from, error);
    }
    void onXmppErrorMessage(const String& from, const String& code, const String& text) override {
        writeEvent("onXmppErrorMessage", from, code, text);
    }
    // The list arrives by non-const reference, but writeEvent takes it as const, so it is left
    // unchanged. An item with jid "a", name "Room" and no node prints as a|Room| and a second item
    // would follow after a comma.
    void onXmppDiscoItems(const String& from, Vector<DiscoItem>& items) override {
        writeEvent("onXmppDiscoItems", from, items);
    }
    void onXmppDiscoItemsError(const String& from, XmlElement error) override {
        writeEvent("onXmppDiscoItemsError", from, error);
    }
    // Two lists make two arguments with a space between them: identity client, pc, X with features
    // f1 and f2 gives "client|pc|X f1,f2". An empty list adds nothing but its leading space.
    void onXmppDiscoInfo(const String& from, Vector<DiscoIdentity>& identities,
                         Vector<String>& features) override {
        writeEvent("onXmppDiscoInfo", from, identities, features);
    }
    void onXmppDiscoInfoError(const String& from, XmlElement error) override {
        writeEvent("onXmppDiscoInfoError", from, error);
    }
    void onXmppRegisterForm(const String& from, XmlElement query) override {
        writeEvent("onXmppRegisterForm", from, query);
    }
    void onXmppRegisterFormError(const String& from, XmlElement error) override {
        writeEvent("onXmppRegisterFormError", from, error);
    }
    void onXmppRegisterSubmitError(const String& from, XmlElement error) override {
        writeEvent("onXmppRegisterSubmitError", from, error);
    }
    void onXmppExecuteCommandResult(const String& from, XmlElement command) override {
        writeEvent("onXmppExecuteCommandResult", from, command);
    }
    void onXmppExecuteCommandError(const String& from, XmlElement error) override {
        writeEvent("onXmppExecuteCommandError", from, error);
    }
    void onXmppSearchForm(const String& from, XmlElement query) override {
        writeEvent("onXmppSearchForm", from, query);
    }
    void onXmppSearchFormError(const String& from, XmlElement error) override {
        writeEvent("onXmppSearchFormError", from, error);
    }
    void onXmppSearchResult(const String& from, XmlElement query) override {
        writeEvent("onXmppSearchResult", from, query);
    }
    void onXmppSearchError(const String& from, XmlElement error) override {
        writeEvent("onXmppSearchError", from, error);
    }
    void onXmppDiscoInfoRequest(const String& from, const String& id) override {
        writeEvent("onXmppDiscoInfoRequest", from, id);
    }
    void onXmppSpare51(const String& from, const String& id, XmlElement query) override {
        writeEvent("onXmppSpare51", from, id, query);
    }
    // Without arguments the line is the bare name, with no trailing space.
    void onXmppSharedStatus() override { writeEvent("onXmppSharedStatus"); }
    void onXmppVersionRequest(const String& from, const String& id) override {
        writeEvent("onXmppVersionRequest", from, id);
    }
    void onXmppErrorUserCancel() override { writeEvent("onXmppErrorUserCancel"); }
    void onXmppCaptchaRequired(const String& token) override { writeEvent("onXmppCaptchaRequired", token); }
    // The port is a String, so it is printed as received and not read as a number.
    void onXmppSrvResolved(const String& host, const String& port) override {
        writeEvent("onXmppSrvResolved", host, port);
    }
    // SignInListener does not override this callback, so the event by itself only prints a line
    // and does not set `ended`.
    void onXmppOpenConnectionFailed() override { writeEvent("onXmppOpenConnectionFailed"); }
    // The name, version and system are free text and may contain spaces, so a reader can't count
    // on five words in this line.
    void onXmppVersionResult(const String& from, const String& name, const String& version,
                             const String& os) override {
        writeEvent("onXmppVersionResult", from, name, version, os);
    }
    void onXmppVersionError(const String& from, XmlElement error) override {
        writeEvent("onXmppVersionError", from, error);
    }
    // Success carries just the sender; the matching error callback adds the error element.
    void onXmppRegisterSubmitOk(const String& from) override { writeEvent("onXmppRegisterSubmitOk", from); }
    void onXmppLastActivityRequest(const String& from, const String& id) override {
        writeEvent("onXmppLastActivityRequest", from, id);
    }
    void onXmppInbandRegistrationQuery(const String& from, XmlElement query) override {
        writeEvent("onXmppInbandRegistrationQuery", from, query);
    }
    void onXmppInbandRegistrationQueryError(const String& from, XmlElement error) override {
        writeEvent("onXmppInbandRegistrationQueryError", from, error);
    }
    void onXmppInbandRegistrationError(const String& from, XmlElement error) override {
        writeEvent("onXmppInbandRegistrationError", from, error);
    }
    void onXmppInbandRegistrationSuccess(const String& from) override {
        writeEvent("onXmppInbandRegistrationSuccess", from);
    }
    void onXmppSpare66(const String& argument, XmlElement element) override {
        writeEvent("onXmppSpare66", argument, element);
    }
    void onXmppSpare67(const String& argument, XmlElement element) override {
        writeEvent("onXmppSpare67", argument, element);
    }
    void onXmppInbandPasswordRecoveryQuery(const String& from, XmlElement query) override {
        writeEvent("onXmppInbandPasswordRecoveryQuery", from, query);
    }
    void onXmppInbandPasswordRecoveryQueryError(const String& from, XmlElement error) override {
        writeEvent("onXmppInbandPasswordRecoveryQueryError", from, error);
    }
    void onXmppInbandPasswordRecoveryError(const String& from, XmlElement error) override {
        writeEvent("onXmppInbandPasswordRecoveryError", from, error);
    }
    void onXmppInbandPasswordRecoverySuccess(const String& from) override {
        writeEvent("onXmppInbandPasswordRecoverySuccess", from);
    }

private:
    // The overload is chosen at compile time from the argument's type. A callback with a new
    // argument type needs its own overload here, while a bool would quietly go to the int one and
    // print as 0 or 1.
    static std::string format(const String& text);
    // Masking happens in this overload alone. An element must therefore reach writeEvent as an
    // XmlElement; turned into a String beforehand, it would skip maskCheckSecrets.
    static std::string format(XmlElement element);
    static std::string format(int number);
    static std::string format(const Vector<DiscoItem>& items);
    static std::string format(const Vector<DiscoIdentity>& identities);
    static std::string format(const Vector<String>& texts);

    // The fold over the comma operator appends the arguments strictly from left to right, and with
    // no arguments it expands to nothing. For example, "onXmppMucList", a sender r@h, 5 and an
    // element give "onXmppMucList r@h 5 " followed by the XML.
    template <typename... Args>
    void writeEvent(const char* name, const Args&... args) {
        // The name is not escaped, so it has to be a plain literal without line breaks.
        std::string line = name;
        ((line += " " + format(args)), ...);
        // The call runs inside the engine's callback, so a slow sink holds up the thread that
        // delivered the event.
        sink_(line);
    }

    // Set in the constructor and not changed afterwards. No lock guards the call, so if events
    // arrive on several threads, the sink itself must keep their lines apart, as `printCliLine`
    // does.
    Sink sink_;
};

}  // namespace quorvalen

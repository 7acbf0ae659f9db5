/*
 * Turns a failed request's error element into the text of the error box. The conditions of the
 * service's own registration are looked up first and replace everything else; other errors are
 * assembled piece by piece from the code, the condition, the texts and the caller's default. The
 * language-dependent and configured wording is gathered beforehand into one record and passed in.
 */
#include "app/StanzaErrorText.h"

namespace quorvalen {

namespace {

const char* const kStanzaErrors = "urn:ietf:params:xml:ns:xmpp-stanzas";
const char16_t* const kCaptchaFailed = u"The CAPTCHA verification has failed";

/// The fixed text of a condition of the service's registration; "" for any other condition.
String registrationConditionText(const String& name, const StanzaErrorTexts& texts,
                                 StanzaErrorSource source) {
    if (name == String("wrong-email")) {
        return u"Incorrect email address";
    }
    if (name == String("wrong-username")) {
        return u"Incorrect symbols in username";
    }
    if (name == String("password-mismatch")) {
        return u"Passwords do not match";
    }
    if (name == String("recovery-email-not-found")) {
        return "Recovery email not found\n\nAny trouble - please email us to " + texts.supportAddress;
    }
    // With an empty `usernameExists` the result is empty as well, so the caller treats the
    // conflict as an ordinary condition.
    if (name == String("conflict") && source == StanzaErrorSource::AccountRequest) {
        return texts.usernameExists;
    }
    return String();
}

}  // namespace

StanzaErrorTexts stanzaErrorTexts(const std::function<String(int n)>& langString,
                                  const ServiceEndpoints& endpoints) {
    constexpr int kTextUsernameExists = 211;
    StanzaErrorTexts texts;
    texts.usernameExists = langString ? langString(kTextUsernameExists) : String();
    texts.supportAddress = endpoints.supportAddress;
    return texts;
}

String getStanzaErrorText(const String& text, XmlElement error, const StanzaErrorTexts& texts,
                          StanzaErrorSource source) {
    String out;
    const String code = error.attribute("code");
    if (!code.isEmpty()) {
        out += "[" + code + "] ";
    }
    XmlElement walker = error;
    XmlElement child;
    while (walker.nextChild(child)) {
        // Children of other namespaces are passed over; the first one in the stanza namespace is
        // taken as the condition and ends the loop.
        if (child.attribute("xmlns") != String(kStanzaErrors)) {
            continue;
        }
        const String name = child.name();
        const String fixed = registrationConditionText(name, texts, source);
        // Returns without the "[code] " already collected in `out`.
        if (!fixed.isEmpty()) {
            return fixed;
        }
        out += "[" + name + "]\n";
        break;
    }
    const String own = error.text();
    if (!own.isEmpty()) {
        out += own + "\n";
    }
    const String detail = error.child("text").text();
    if (detail == String(kCaptchaFailed)) {
        return detail;
    }
    // Code 404 with item-not-found and no texts gives "[404] [item-not-found]", an empty line,
    // then `text`.
    return out + detail + "\n" + text;
}

}  // namespace quorvalen

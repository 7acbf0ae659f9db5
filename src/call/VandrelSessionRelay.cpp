/*
 * Filters incoming IQs by type, child and namespace, then hands the session element's source text
 * to the handler with the IQ's id, from and to; the outgoing side builds IQ strings by
 * concatenation. The namespace test reads the text of the start tags, so it depends on how the
 * element is written out. The builders share no state with the relay, and each escapes the id and
 * recipient it is given.
 */
#include "VandrelSessionRelay.h"

#include "SessionNamespaces.h"
#include "VandrelStanzas.h"

#include <cstring>

using quorvalen::String;
using quorvalen::XmlElement;

namespace {

/// The start tag's own text, from "<" to its ">" (UTF-8).
std::string startTag(const XmlElement& element) {
    const std::string text = element.toString().toUtf8();
    const size_t open = text.find('<');
    if (open == std::string::npos) {
        return {};
    }
    const size_t close = text.find('>', open);
    return text.substr(open, close == std::string::npos ? std::string::npos : close - open + 1);
}

/// Whether the start tag declares the name (exactly "xmlns" or "xmlns:p") with the value.
bool declares(const std::string& tag, const std::string& name, const char* value) {
    for (const char quote : {'\'', '"'}) {
        // The leading space and the "=" make the match exact: looking for "xmlns" does not hit
        // "xmlns:ses='...'", where a colon follows instead.
        const std::string wanted = " " + name + "=" + quote + value + quote;
        if (tag.find(wanted) != std::string::npos) {
            return true;
        }
    }
    return false;
}

ZString zstring(const std::string& text) {
    return ZString(text.data(), static_cast<int>(text.size()));
}

}  // namespace

bool VandrelSessionRelay::Relay(const XmlElement& iq) const {
    if (iq.attribute("type") != String("set")) {
        return false;
    }
    const XmlElement session = iq.child("session");
    if (session.isNull()) {
        return false;
    }
    const std::string tag = startTag(session);
    // For "<ses:session id=..." the first delimiter is at index 12, so 11 characters from index 1
    // give "ses:session", and the colon at 3 then yields the prefix "ses".
    const std::string name = tag.substr(1, tag.find_first_of(" \t\r\n/>") - 1);
    const size_t colon = name.find(':');
    bool inNamespace = false;
    if (colon == std::string::npos) {
        inNamespace = declares(tag, "xmlns", sessionns::kSession);
    } else {
        const std::string declaration = "xmlns:" + name.substr(0, colon);
        // A prefix may be bound on the session itself or inherited from the enclosing IQ, so both
        // start tags are searched.
        inNamespace = declares(tag, declaration, sessionns::kSession) ||
                      declares(startTag(iq), declaration, sessionns::kSession);
    }
    if (!inNamespace) {
        return false;
    }
    std::string text = session.toString().toUtf8();
    text.erase(0, text.find('<'));
    // The ZStrings are temporaries that live until the call returns, so a handler that needs them
    // longer must copy them.
    handler_(zstring(text), zstring(iq.attribute("id").toUtf8()), zstring(iq.attribute("from").toUtf8()),
             zstring(iq.attribute("to").toUtf8()));
    return true;
}

std::string VandrelSessionRelay::ResultIq(const ZString& iqId, const ZString& to) {
    return "<iq xmlns='jabber:client' type='result' id='" + VandrelStanzas::Escaped(iqId) + "' to='" +
           VandrelStanzas::Escaped(to) + "'/>";
}

std::string VandrelSessionRelay::SetIq(const std::string& iqId, const ZString& to, const ZString& stanza) {
    return "<iq xmlns='jabber:client' id='" + VandrelStanzas::Escaped(zstring(iqId)) + "' type='set' to='" +
           VandrelStanzas::Escaped(to) + "'>" +
           std::string(stanza.c_str(), static_cast<size_t>(stanza.length)) + "</iq>";
}

std::string VandrelSessionRelay::ErrorIq(const ZString& iqId, const ZString& to, const ZString& condition) {
    static const struct {
        const char* condition;
        const char* type;
    } kConditions[] = {{"bad-request", "modify"},
                       {"conflict", "cancel"},
                       {"feature-not-implemented", "cancel"},
                       {"item-not-found", "cancel"},
                       {"not-acceptable", "modify"},
                       {"resource-constraint", "wait"},
                       {"unexpected-request", "wait"},
                       {"undefined-condition", "cancel"}};
    const char* name = "undefined-condition";
    const char* type = "cancel";
    // Both names written below come from the table, not from the caller's text, so they need no
    // escaping: "conflict" gives type "cancel", while an unlisted "gone" keeps the defaults set
    // above.
    for (const auto& known : kConditions) {
        if (std::strcmp(condition.c_str(), known.condition) == 0) {
            name = known.condition;
            type = known.type;
        }
    }
    return "<iq xmlns='jabber:client' type='error' id='" + VandrelStanzas::Escaped(iqId) + "' to='" +
           VandrelStanzas::Escaped(to) + "'><error type='" + type + "'><" + name +
           " xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>";
}

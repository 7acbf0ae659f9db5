/*
 * Turns a single event argument into its text for the output line. Strings are escaped to fit on
 * one line, elements are masked first and then escaped, and the list overloads build on the string
 * overload, so each field is escaped exactly once.
 */
#include "EventLineListener.h"

#include "SecretMask.h"

namespace quorvalen {

namespace {

std::string oneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            // Doubling keeps a typed backslash and n (printed as \\n) distinct from a real line
            // break (printed as \n).
            out += "\\\\";
        } else if (c != '\r') {
            // Dropping the carriage return makes CR LF come out as a single \n.
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string EventLineListener::format(const String& text) {
    return oneLine(text.toUtf8());
}

std::string EventLineListener::format(XmlElement element) {
    // Session stanzas carry the candidates' check secrets.
    return oneLine(maskCheckSecrets(element.toString().trim().toUtf8()));
}

std::string EventLineListener::format(int number) {
    return std::to_string(number);
}

std::string EventLineListener::format(const Vector<DiscoItem>& items) {
    std::string text;
    for (const DiscoItem& item : items) {
        // The separator depends on the text so far, so no comma leads the list.
        text +=
            (text.empty() ? "" : ",") + format(item.jid) + "|" + format(item.name) + "|" + format(item.node);
    }
    return text;
}

std::string EventLineListener::format(const Vector<DiscoIdentity>& identities) {
    std::string text;
    for (const DiscoIdentity& identity : identities) {
        text += (text.empty() ? "" : ",") + format(identity.category) + "|" + format(identity.type) + "|" +
                format(identity.name);
    }
    return text;
}

std::string EventLineListener::format(const Vector<String>& texts) {
    std::string text;
    for (const String& entry : texts) {
        text += (text.empty() ? "" : ",") + format(entry);
    }
    return text;
}

}  // namespace quorvalen

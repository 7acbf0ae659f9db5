/*
 * Masks user names and passwords by scanning the text for attribute patterns, without parsing the
 * XML. Unmasked stretches are copied in one piece: `copied` marks how far the input has already
 * reached the output.
 */
#include "SecretMask.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quorvalen {

namespace {

// Bytes from 0x80 up belong to multi-byte UTF-8 characters and count as part of a name.
bool isNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) != 0 || c == '_' || c == '-' || c == '.' || u >= 0x80;
}

// Only the text is lowered, so the word must be given in lower case.
bool sameNoCase(const std::string& text, size_t at, const char* word) {
    const size_t length = std::strlen(word);
    if (at + length > text.size()) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) {
            return false;
        }
    }
    return true;
}

size_t skipSpace(const std::string& text, size_t at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
    }
    return at;
}

std::string masked(const std::string& value, bool password) {
    if (password) {
        return "***";
    }
    // A value of 12 characters keeps 3, one of 40 keeps 4, and one under 4 keeps none.
    return value.substr(0, std::min<size_t>(4, value.size() / 4)) + "********";
}

}  // namespace

std::string maskCheckSecrets(const std::string& xml) {
    std::string out;
    out.reserve(xml.size());
    size_t copied = 0;
    for (size_t at = 0; at < xml.size(); ++at) {
        const bool user = sameNoCase(xml, at, "username");
        const bool password = !user && sameNoCase(xml, at, "password");
        // A whole attribute name (a prefix like "p:" may stand before it) followed by = and a quote.
        if ((!user && !password) || (at > 0 && isNameChar(xml[at - 1]))) {
            continue;
        }
        // Both words are 8 characters long.
        size_t next = skipSpace(xml, at + 8);
        if (next >= xml.size() || xml[next] != '=') {
            continue;
        }
        next = skipSpace(xml, next + 1);
        if (next >= xml.size() || (xml[next] != '\'' && xml[next] != '"')) {
            continue;
        }
        const char quote = xml[next];
        const size_t valueStart = next + 1;
        size_t valueEnd = xml.find(quote, valueStart);
        if (valueEnd == std::string::npos) {
            // An unclosed value is masked to the end of the text.
            valueEnd = xml.size();
        }
        out.append(xml, copied, valueStart - copied);
        out += masked(xml.substr(valueStart, valueEnd - valueStart), password);
        copied = valueEnd;
        // The loop's increment then steps past the closing quote.
        at = valueEnd;
    }
    out.append(xml, copied, std::string::npos);
    return out;
}

}  // namespace quorvalen

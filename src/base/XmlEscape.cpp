/*
 * Replaces the five markup characters with named entities and drops units that XML 1.0 does not
 * allow, such as most control characters and unpaired surrogates. A first scan looks for a unit
 * that needs a change; text without one is returned as it is, otherwise the clean prefix is copied
 * and the rest handled unit by unit.
 */
#include "XmlEscape.h"

namespace quorvalen {

namespace {

bool isHigh(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

bool isLow(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Whether the unit at i is kept unchanged; escapes and drops need the slow path.
bool plain(const std::u16string& s, size_t i) {
    const char16_t u = s[i];
    if (u >= 0x20 && u < 0xD800) {
        return u != u'&' && u != u'\'' && u != u'>' && u != u'<' && u != u'"';
    }
    if (u < 0x20) {
        return u == u'\t' || u == u'\n' || u == u'\r';
    }
    if (isHigh(u)) {
        // Each half checks its neighbour: D83D DE00 is kept whole, but D83D before "a" is dropped.
        return i + 1 < s.size() && isLow(s[i + 1]);
    }
    if (isLow(u)) {
        return i > 0 && isHigh(s[i - 1]);
    }
    return u != 0xFFFE && u != 0xFFFF;
}

}  // namespace

String xmlEscape(const String& text) {
    const std::u16string& s = text.units();
    size_t i = 0;
    while (i < s.size() && plain(s, i)) {
        ++i;
    }
    if (i == s.size()) {
        return text;
    }
    std::u16string out;
    out.reserve(s.size() + 16);
    out.append(s, 0, i);
    for (; i < s.size(); ++i) {
        switch (s[i]) {
            case u'&':
                out += u"&amp;";
                break;
            case u'\'':
                out += u"&apos;";
                break;
            case u'>':
                out += u"&gt;";
                break;
            case u'<':
                out += u"&lt;";
                break;
            case u'"':
                out += u"&quot;";
                break;
            default:
                // The cases above took the escaped characters, so a unit that fails here is
                // dropped.
                if (plain(s, i)) {
                    out += s[i];
                }
        }
    }
    return String(std::move(out));
}

}  // namespace quorvalen

/*
 * Offers small text helpers that cut, replace, split, filter and randomly generate Strings,
 * returning new values and leaving their arguments unchanged. The cutting helpers differ in what a
 * missing marker means: those that take the text before a unit return the whole text, while those
 * that take the text after or between markers return an empty String. Random strings draw each
 * unit through randomBelow.
 */
#include "TextUtils.h"

#include "Random.h"

namespace quorvalen {

namespace {

String beforeUnit(const String& text, char16_t unit) {
    size_t at = text.units().find(unit);
    return at == std::u16string::npos ? text : String(text.units().substr(0, at));
}

}  // namespace

String textBeforeColon(const String& text) {
    return beforeUnit(text, u':');
}

String textAfterColon(const String& text) {
    return textAfter(String(u":"), text);
}

String firstWord(const String& text) {
    // A space takes precedence over "@": "ann@host hi" gives "ann@host", while "ann@host" alone
    // gives "ann".
    if (text.units().find(u' ') != std::u16string::npos) {
        return beforeUnit(text, u' ');
    }
    return beforeUnit(text, u'@');
}

String fileNameOfPath(const String& path) {
    size_t at = path.units().find_last_of(u"/\\");
    // A path without a slash or backslash gives an empty String, not the path itself.
    return at == std::u16string::npos ? String() : String(path.units().substr(at + 1));
}

String textAfter(const String& marker, const String& text) {
    int at = text.indexOf(marker);
    return at < 0 ? String() : text.substring(at + marker.length());
}

String textBetween(const String& startMarker, const String& endMarker, const String& text) {
    int begin = text.indexOf(startMarker);
    if (begin < 0) {
        return String();
    }
    begin += startMarker.length();
    // The search starts behind the start marker, so both markers may be the same: with a quote for
    // each, a "b" c yields b.
    int end = text.indexOf(endMarker, begin);
    return end < 0
               ? String()
               : String(text.units().substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

String replaceAll(const String& text, const String& pattern, const String& replacement) {
    const std::u16string& in = text.units();
    const std::u16string& p = pattern.units();
    // An empty pattern would match everywhere without moving from forward, and the loop below
    // would not end.
    if (p.empty()) {
        return text;
    }
    size_t at = in.find(p);
    if (at == std::u16string::npos) {
        return text;
    }
    std::u16string out;
    out.reserve(in.size());
    size_t from = 0;
    // Goes on behind each match in the input, so inserted text is not searched again: replacing
    // "aa" by "b" in "aaa" gives "ba".
    for (; at != std::u16string::npos; at = in.find(p, from)) {
        out.append(in, from, at - from);
        out += replacement.units();
        from = at + p.size();
    }
    out.append(in, from);
    return String(std::move(out));
}

String fillTextPlaceholders(const String& textTemplate, const String& text, const String& text2,
                            const String& text3) {
    String filled = textTemplate;
    // The closing percent sign keeps "%TEXT%" from matching the front of "%TEXT2%".
    const struct {
        const char* placeholder;
        const String& value;
    } slots[] = {{"%TEXT%", text}, {"%TEXT2%", text2}, {"%TEXT3%", text3}};
    for (const auto& slot : slots) {
        // Drops one leading "-" from the value. A value that is empty afterwards leaves its
        // placeholder standing.
        const String value = slot.value.startsWith("-") ? slot.value.substring(1) : slot.value;
        const String placeholder(slot.placeholder);
        const int at = filled.indexOf(placeholder);
        if (value.isEmpty() || at < 0) {
            continue;
        }
        filled.replace(at, at + placeholder.length(), value);
    }
    return filled;
}

Vector<String> splitString(const String& text, const String& separator) {
    Vector<String> pieces;
    const std::u16string& in = text.units();
    const std::u16string& sep = separator.units();
    if (sep.empty()) {
        if (!in.empty()) {
            pieces.push_back(text);
        }
        return pieces;
    }
    size_t from = 0;
    for (size_t at = in.find(sep); at != std::u16string::npos; at = in.find(sep, from)) {
        pieces.push_back(String(in.substr(from, at - from)));
        from = at + sep.size();
    }
    // An empty piece is dropped only at the end: "a,,b," gives "a", "" and "b".
    if (from < in.size()) {
        pieces.push_back(String(in.substr(from)));
    }
    return pieces;
}

String digitsOnly(const String& text) {
    std::u16string out;
    for (char16_t unit : text.units()) {
        if (unit >= u'0' && unit <= u'9') {
            out += unit;
        }
    }
    return String(std::move(out));
}

String normalizePhoneNumber(const String& text) {
    String digits = digitsOnly(text);
    // On an empty text charAt gives 0xFFFF, so no length check is needed. "+1 (23) 4" becomes
    // "+1234", while a "+" further in is lost.
    return text.charAt(0) == u'+' ? String(u"+") + digits : digits;
}

String randomStringFrom(int n, const String& alphabet) {
    std::u16string out;
    const std::u16string& letters = alphabet.units();
    // Keeps a zero bound away from randomBelow and a negative n away from the cast in reserve.
    if (letters.empty() || n <= 0) {
        return String();
    }
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        out += letters[randomBelow(static_cast<uint32_t>(letters.size()))];
    }
    return String(std::move(out));
}

String randomString(int n) {
    static const String alphabet(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    return randomStringFrom(n, alphabet);
}

}  // namespace quorvalen

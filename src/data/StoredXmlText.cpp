/*
 * Turns text into attribute values without raw control characters, and undoes numeric references
 * in XML that is read back. Writing cuts the text at its control units, escapes the runs between
 * them and puts a reference at each cut. Reading copies the stretches around each reference that
 * decodes and leaves the others as they stand.
 */
#include "StoredXmlText.h"

#include "base/XmlEscape.h"

#include <string_view>

namespace quorvalen {

namespace {

// The code point of the reference that starts at units[at] ("&#"), and where it ends (after ";"); -1 when
// there is no well-formed reference to a Unicode scalar value there.
long referencedCodePoint(const std::u16string& units, std::size_t at, std::size_t& end) {
    // For "&#xA;" at 0 the digits start at 3, value becomes 10, i stops on the ";" at 4 and end is
    // set to 5. On failure end is not written.
    std::size_t i = at + 2;
    const bool hex = i < units.size() && (units[i] == u'x' || units[i] == u'X');
    if (hex) {
        ++i;
    }
    const std::size_t digitsStart = i;
    long value = 0;
    for (; i < units.size() && i - digitsStart < 8; ++i) {
        const char16_t u = units[i];
        int digit = -1;
        if (u >= u'0' && u <= u'9') {
            digit = u - u'0';
        } else if (hex && u >= u'a' && u <= u'f') {
            digit = u - u'a' + 10;
        } else if (hex && u >= u'A' && u <= u'F') {
            digit = u - u'A' + 10;
        } else {
            break;
        }
        value = value * (hex ? 16 : 10) + digit;
    }
    // The size test precedes units[i], so a reference cut off by the end of the text is refused
    // without reading past it.
    if (i == digitsStart || i >= units.size() || units[i] != u';' || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF)) {
        return -1;
    }
    end = i + 1;
    return value;
}

void appendCodePoint(std::u16string& out, long value) {
    if (value > 0xFFFF) {
        // 0x1F600 leaves 0xF600: the upper bits 0x3D give 0xD83D, the lower ten bits 0x200 give
        // 0xDE00.
        value -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (value >> 10));
        out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        return;
    }
    const auto unit = static_cast<char16_t>(value);
    // Markup characters in the clear would change the markup: they stay entities, for the scanner.
    if (std::u16string_view(u"&'\"<>").find(unit) != std::u16string_view::npos) {
        out += xmlEscape(String(std::u16string(1, unit))).units();
    } else {
        out += unit;
    }
}

}  // namespace

String storedAttributeValue(const String& text) {
    const std::u16string& units = text.units();
    std::u16string out;
    out.reserve(units.size());
    std::size_t runStart = 0;
    // The extra turn at i == units.size() writes the last run, which no control unit ends.
    for (std::size_t i = 0; i <= units.size(); ++i) {
        if (i < units.size() && units[i] >= 0x20) {
            continue;
        }
        out += xmlEscape(String(units.substr(runStart, i - runStart))).units();
        if (i < units.size()) {
            // Added outside xmlEscape, which would escape the reference's own "&".
            out += (String("&#") + static_cast<int>(units[i]) + ";").units();
        }
        runStart = i + 1;
    }
    return String(std::move(out));
}

String resolveCharacterReferences(const String& xml) {
    const std::u16string& units = xml.units();
    std::size_t at = units.find(u"&#");
    if (at == std::u16string::npos) {
        return xml;
    }
    std::u16string out;
    out.reserve(units.size());
    std::size_t copied = 0;
    for (; at != std::u16string::npos; at = units.find(u"&#", at + 1)) {
        std::size_t end = 0;
        const long value = referencedCodePoint(units, at, end);
        if (value < 0) {
            // copied stays put, so the refused text goes out with the next stretch.
            continue;
        }
        out.append(units, copied, at - copied);
        appendCodePoint(out, value);
        copied = end;
        // The search resumes at end, so output is not resolved twice: "&#38;#10;" gives
        // "&amp;#10;".
        at = end - 1;
    }
    out.append(units, copied, std::u16string::npos);
    return String(std::move(out));
}

}  // namespace quorvalen

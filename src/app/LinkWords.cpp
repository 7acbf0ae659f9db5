#include "app/LinkWords.h"

#include "base/BidiIsolation.h"

#include <QChar>

namespace quorvalen {

namespace {

/// The default-ignorable code points that are no format characters: the combining grapheme joiner, the
/// Hangul fillers, the Khmer inherent vowels, the Mongolian and other variation selectors, and the
/// unassigned ones the standard keeps ignorable.
bool isIgnorableBesidesFormat(char32_t c) {
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
           (c >= 0x180B && c <= 0x180F) || c == 0x2065 || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) ||
           c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0xE0000 && c <= 0xE0FFF);
}

/// The characters fonts draw as a blank of a letter's width, which a reader takes for a space: the blank
/// Braille pattern and the null notehead; and the object replacement character, which a page draws as
/// nothing where it stands for no object. (A character no font of the page has a glyph for shows as a box.)
bool isDrawnBlank(char32_t c) {
    return c == 0x2800 || c == 0x1D159 || c == 0xFFFC;
}

}  // namespace

bool endsLink(char32_t character) {
    if (character == u'\\') {
        return true;
    }
    if (character <= 0xFFFF && isDirectionMark(static_cast<char16_t>(character))) {
        return true;
    }
    return QChar::category(character) == QChar::Other_Format || isIgnorableBesidesFormat(character) ||
           isDrawnBlank(character) || QChar::isSpace(character);
}

int linkPartEnd(const String& text, int from, int to) {
    const std::u16string& units = text.units();
    for (int i = from; i < to; ++i) {
        const char16_t unit = units[static_cast<std::size_t>(i)];
        // Most units of an address are ASCII, where only the backslash ends a link.
        if (unit < 0x80 && unit != u'\\') {
            continue;
        }
        char32_t character = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < to &&
            QChar::isLowSurrogate(units[static_cast<std::size_t>(i) + 1])) {
            character = QChar::surrogateToUcs4(unit, units[static_cast<std::size_t>(i) + 1]);
        }
        if (endsLink(character)) {
            return i;
        }
        i += character > 0xFFFF ? 1 : 0;
    }
    return to;
}

bool isLinkText(const String& text, int from, int to) {
    const String lower = text.substring(from, to).toLowerCase();
    return lower.startsWith(String(u"http://")) || lower.startsWith(String(u"https://")) ||
           lower.startsWith(String(u"www.")) || lower.indexOf(String(u"@conference.")) >= 0;
}

}  // namespace quorvalen

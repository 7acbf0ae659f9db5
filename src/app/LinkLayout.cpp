#include "app/LinkLayout.h"

#include "base/BidiIsolation.h"

#include <QChar>

namespace quorvalen {

namespace {

constexpr char16_t kLeftToRightEmbedding = 0x202A;
constexpr char16_t kPopDirectionalFormatting = 0x202C;

}  // namespace

bool separatesAddressPieces(char16_t unit) {
    switch (unit) {
        case u':':
        case u'/':
        case u'?':
        case u'#':
        case u'[':
        case u']':
        case u'@':
        case u'!':
        case u'$':
        case u'&':
        case u'\'':
        case u'(':
        case u')':
        case u'*':
        case u'+':
        case u',':
        case u';':
        case u'=':
        case u'.':
        case 0x3002:
        case 0xFF0E:
        case 0xFF61:
            return true;
        default:
            return false;
    }
}

bool isolatesAddressPieces(const String& address) {
    const std::u16string& units = address.units();
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t character = units[i];
        if (character < 0x0590) {
            continue;  // Latin, Greek, Cyrillic and the rest below Hebrew: none of them reads right to left
        }
        if (QChar::isHighSurrogate(units[i]) && i + 1 < units.size() && QChar::isLowSurrogate(units[i + 1])) {
            character = QChar::surrogateToUcs4(units[i], units[i + 1]);
            ++i;
        }
        switch (QChar::direction(character)) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirAN:
                return true;
            default:
                break;
        }
    }
    return false;
}

int levelsInsideLink(const String& address) {
    return isolatesAddressPieces(address) ? 2 : 0;
}

String laidOutLink(const String& address) {
    std::u16string units;
    units += kLeftToRightEmbedding;
    if (!isolatesAddressPieces(address)) {
        units += address.units();
    } else {
        // Every piece an isolate, also one of digits or Latin letters alone: outside the isolates only the
        // separators stand, which take the embedding's direction, and no digit the algorithm would join to
        // a piece of Hebrew beside it.
        bool inPiece = false;
        for (const char16_t unit : address.units()) {
            const bool separator = separatesAddressPieces(unit);
            if (inPiece && separator) {
                units += kPopDirectionalIsolate;
            } else if (!inPiece && !separator) {
                units += kFirstStrongIsolate;
            }
            inPiece = !separator;
            units += unit;
        }
        if (inPiece) {
            units += kPopDirectionalIsolate;
        }
    }
    units += kPopDirectionalFormatting;
    return String(std::move(units));
}

}  // namespace quorvalen

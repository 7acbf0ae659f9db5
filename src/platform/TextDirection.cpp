#include "platform/TextDirection.h"

#include "base/BidiIsolation.h"

#include <QChar>

namespace quorvalen {

TextDirection firstStrongDirection(std::u16string_view text) {
    int isolates = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (endsParagraph(unit)) {
            break;
        }
        if (opensIsolate(unit)) {
            ++isolates;
            continue;
        }
        if (unit == kPopDirectionalIsolate) {
            if (isolates == 0) {
                break;  // the end of the isolate the text stands in
            }
            --isolates;
            continue;
        }
        if (isolates > 0) {
            continue;
        }
        char32_t character = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1])) {
            character = QChar::surrogateToUcs4(unit, text[i + 1]);
            ++i;
        }
        switch (QChar::direction(character)) {
            case QChar::DirL:
                return TextDirection::LeftToRight;
            case QChar::DirR:
            case QChar::DirAL:
                return TextDirection::RightToLeft;
            default:
                break;
        }
    }
    return TextDirection::None;
}

}  // namespace quorvalen

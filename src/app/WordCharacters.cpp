/*
 * Both functions join a surrogate pair into one code point before classifying it, one looking
 * backwards from the position and the other forwards.
 */
#include "app/WordCharacters.h"

#include <QChar>

namespace quorvalen {

bool letterOrDigitBefore(const String& text, int at) {
    if (at <= 0 || at > text.length()) {
        return false;
    }
    const char16_t last = text.charAt(at - 1);
    // With a pair at indexes 0 and 1, position 2 reads both halves; position 1 sees a lone high
    // surrogate, which is no letter.
    if (QChar::isLowSurrogate(last) && at >= 2 && QChar::isHighSurrogate(text.charAt(at - 2))) {
        return QChar::isLetterOrNumber(QChar::surrogateToUcs4(text.charAt(at - 2), last));
    }
    return QChar::isLetterOrNumber(static_cast<char32_t>(last));
}

bool letterOrDigitAt(const String& text, int at) {
    if (at < 0 || at >= text.length()) {
        return false;
    }
    const char16_t first = text.charAt(at);
    if (QChar::isHighSurrogate(first) && at + 1 < text.length() && QChar::isLowSurrogate(text.charAt(at + 1))) {
        return QChar::isLetterOrNumber(QChar::surrogateToUcs4(first, text.charAt(at + 1)));
    }
    return QChar::isLetterOrNumber(static_cast<char32_t>(first));
}

}  // namespace quorvalen

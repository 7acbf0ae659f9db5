#include "platform/TextDirection.h"

#include "base/BidiIsolation.h"

#include <QChar>

#include <algorithm>

namespace quorvalen {

namespace {

/// The direction of the character that starts at text[i] (both halves of a surrogate pair), None for one
/// of no strong direction; i moves past its last unit.
TextDirection strongDirectionAt(std::u16string_view text, std::size_t& i) {
    char32_t character = text[i];
    if (QChar::isHighSurrogate(text[i]) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1])) {
        character = QChar::surrogateToUcs4(text[i], text[i + 1]);
        ++i;
    }
    switch (QChar::direction(character)) {
        case QChar::DirL:
            return TextDirection::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return TextDirection::RightToLeft;
        default:
            return TextDirection::None;
    }
}

}  // namespace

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
        if (const TextDirection direction = strongDirectionAt(text, i); direction != TextDirection::None) {
            return direction;
        }
    }
    return TextDirection::None;
}

std::vector<int> rightToLeftFirstStrongIsolates(std::u16string_view text) {
    // The isolates open at each point, innermost last: where each opened, and whether it is a first-strong
    // isolate still looking for its first letter. A letter is in the innermost one only; the outer ones pass
    // over what it holds.
    struct Open {
        int at;
        bool looking;
    };
    std::vector<Open> open;
    std::vector<int> rightToLeft;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (endsParagraph(unit)) {
            open.clear();
        } else if (opensIsolate(unit)) {
            open.push_back({static_cast<int>(i), unit == kFirstStrongIsolate});
        } else if (unit == kPopDirectionalIsolate) {
            if (!open.empty()) {
                open.pop_back();
            }
        } else if (!open.empty() && open.back().looking) {
            const TextDirection direction = strongDirectionAt(text, i);
            if (direction != TextDirection::None) {
                open.back().looking = false;
                if (direction == TextDirection::RightToLeft) {
                    rightToLeft.push_back(open.back().at);
                }
            }
        }
    }
    // Found in the order their letters came, which nesting can turn around.
    std::sort(rightToLeft.begin(), rightToLeft.end());
    return rightToLeft;
}

}  // namespace quorvalen

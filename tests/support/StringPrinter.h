#pragma once

#include "base/String.h"

#include <ostream>

namespace quorvalen {

/// Lets GoogleTest show a String in failure messages as its UTF-8 text (control characters escaped by the
/// caller's eye: CR and LF are shown as \r and \n).
inline void PrintTo(const String& text, std::ostream* out) {
    *out << '"';
    for (char c : text.toUtf8()) {
        if (c == '\r') {
            *out << "\\r";
        } else if (c == '\n') {
            *out << "\\n";
        } else {
            *out << c;
        }
    }
    *out << '"';
}

}  // namespace quorvalen

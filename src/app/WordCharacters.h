#pragma once

#include "base/String.h"

namespace quorvalen {

// Whether text touches a word: letters and digits of every script, a character beyond the first plane
// (a surrogate pair) judged as the one character it encodes. Any thread.

/// Whether the character that ends just before position at is a letter or digit; false at the start.
bool letterOrDigitBefore(const String& text, int at);
/// Whether the character that starts at position at is a letter or digit; false past the end.
bool letterOrDigitAt(const String& text, int at);

}  // namespace quorvalen

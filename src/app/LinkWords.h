#pragma once

#include "base/String.h"

namespace quorvalen {

// What of a word of a message is a link. Words are the runs between spaces and line feeds (after
// `lineText`). A link shows on the page exactly the address it opens, so it holds no character the page
// shows otherwise than as it stands: it ends at the first direction mark, other format character (general
// category Cf: a soft hyphen, a zero-width space or joiner, a word joiner, a byte order mark, a tag), other
// default-ignorable code point (a variation selector, a Hangul filler), white space (a no-break space) or
// character drawn blank (a blank Braille pattern) of its word, and what follows in the word is text. It ends
// at a backslash as well, which a browser given the address takes for a slash: the address up to it is what
// both open. Any thread.

/// Whether the unit separates words: a space or a line feed.
constexpr bool separatesWords(char16_t unit) {
    return unit == u' ' || unit == u'\n';
}

/// Whether the character ends a link: a direction mark, a format character, a default-ignorable code point,
/// white space, a character drawn blank, or a backslash.
bool endsLink(char32_t character);

/// Where the link part of the word [from, to) of text ends: at its first character that ends a link, else at
/// to.
int linkPartEnd(const String& text, int from, int to);

/// Whether the units [from, to) of text, in lower case, make a link: they start with "http://", "https://"
/// or "www.", or hold "@conference.".
bool isLinkText(const String& text, int from, int to);

}  // namespace quorvalen

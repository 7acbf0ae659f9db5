#pragma once

#include "base/String.h"

namespace quorvalen {

// Text of a peer (a name, a status, a message) shown beside other text: a right-to-left override or
// embedding in it would otherwise reorder what follows it on the same line ("Bob: \u202Egnp.exe" shows
// as "Bob: exe.png", and a name with an open override reverses the message after it). Each piece is shown
// as a directional isolate of its own, so its direction marks act inside it only.

/// The first-strong isolate and the pop that ends it (U+2068, U+2069).
constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

/// Whether the unit opens an isolate: LEFT-TO-RIGHT, RIGHT-TO-LEFT or FIRST STRONG ISOLATE (U+2066-U+2068).
constexpr bool opensIsolate(char16_t unit) {
    return unit >= 0x2066 && unit <= kFirstStrongIsolate;
}

/// Whether the unit is of the paragraph separator class, which ends every embedding, override and isolate:
/// line feed, carriage return, the information separators U+001C-U+001E, next line and the paragraph
/// separator.
constexpr bool endsParagraph(char16_t unit) {
    return unit == u'\n' || unit == u'\r' || (unit >= 0x1C && unit <= 0x1E) || unit == 0x85 || unit == 0x2029;
}

/// Whether the unit is one of the marks that set the direction of the text around them: the implicit marks
/// (U+061C, U+200E, U+200F), the embeddings, overrides and their pop (U+202A-U+202E) and the isolates and
/// their pop (U+2066-U+2069).
constexpr bool isDirectionMark(char16_t unit) {
    return unit == 0x061C || unit == 0x200E || unit == 0x200F || (unit >= 0x202A && unit <= 0x202E) ||
           (opensIsolate(unit) || unit == kPopDirectionalIsolate);
}

/// The text with its own isolates balanced: a pop that closes no isolate opened in the text is dropped
/// (it would end the isolate the text is put in), and isolates the text leaves open are closed at its end.
/// Embeddings and overrides are left as they are: the isolate's end ends them.
String balancedIsolates(const String& text);

/// The text as an isolate of its own: the first-strong isolate, the balanced text, and the pop.
String isolated(const String& text);

/// A name as a piece of a sentence of the program's: an isolate of its own, its line breaks (line feeds,
/// carriage returns, line and paragraph separators and the other characters that end a line or a paragraph)
/// as spaces. A name is one line: a break in it would break the sentence, and end there what the name's
/// first line left open while the name's isolate went on.
String isolatedName(const String& name);

}  // namespace quorvalen

#pragma once

#include "base/String.h"

namespace quorvalen {

// How a link's address is laid out on a page so that it reads in the order it opens: the pieces of the
// address (the scheme, each label of the host, each segment of the path, the names and values of the query,
// the fragment) from left to right as the address names them, whatever the text around the link and whatever
// letters the pieces hold. A link is a left-to-right embedding of its own. Where the address holds a letter
// of a right-to-left script or an Arabic digit, which the bidirectional algorithm would run together with
// the digits and marks around them across the pieces (so "א.10.0.0.1" reads "10.0.0.1.א"), each piece is an
// isolate of its own inside it as well: a piece of Hebrew or Arabic reads right to left in its own place,
// and the marks between the pieces, all of which the algorithm gives no direction of their own, stand at the
// embedding's level, in order. Any thread.

/// Whether the character sets two pieces of an address apart: the delimiters of its parts (":", "/", "?",
/// "#", "[", "]", "@"), the marks that part a segment or a query ("!", "$", "&", "'", "(", ")", "*", "+",
/// ",", ";", "="), the full stop, and the full stops a browser takes for it in a host (U+3002, U+FF0E,
/// U+FF61).
bool separatesAddressPieces(char16_t unit);

/// Whether the address holds a character the bidirectional algorithm lays out right to left or runs with
/// the digits around it (a right-to-left letter or an Arabic digit): its pieces are isolates of their own.
bool isolatesAddressPieces(const String& address);

/// The levels of embedding a link of the address takes inside its own left-to-right embedding: two for the
/// isolates of its pieces (a left-to-right isolate takes the next even level), none without.
int levelsInsideLink(const String& address);

/// The text of a link as the page holds it: the left-to-right embedding (U+202A ... U+202C) around the
/// address, each of its pieces an isolate of its own (U+2068 ... U+2069) where `isolatesAddressPieces`.
/// Plain text; the marks need no escaping.
String laidOutLink(const String& address);

}  // namespace quorvalen

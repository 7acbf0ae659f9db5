#pragma once

#include "String.h"
#include "Vector.h"

namespace quorvalen {

// Text helpers over String. Every search is for the first occurrence from index 0, unit for unit and
// case-sensitive; a missing marker gives the documented fallback, nothing fails. Any thread.

/// The part before the first ":"; the whole text when there is none.
String textBeforeColon(const String& text);
/// The part after the first ":"; empty when there is none.
String textAfterColon(const String& text);
/// The part before the first space; without a space the part before the first "@"; else the whole text.
String firstWord(const String& text);
/// The part after the last "/" or "\"; empty when there is neither.
String fileNameOfPath(const String& path);

/// The text after the first occurrence of the marker; empty when it is absent.
String textAfter(const String& marker, const String& text);
/// The text between the first start marker and the first end marker after it; empty when either is absent.
String textBetween(const String& startMarker, const String& endMarker, const String& text);
/// A copy with every occurrence of the pattern replaced, left to right, without overlaps and without
/// searching the replacements again. An empty pattern gives the text unchanged.
String replaceAll(const String& text, const String& pattern, const String& replacement);
/// Copy of the template with the first "%TEXT%", then the first "%TEXT2%", then the first "%TEXT3%"
/// replaced by the matching argument, in that order. An argument loses one leading "-" first; one that is
/// then empty leaves its placeholder as it stands (so a message still shows where a value is missing).
String fillTextPlaceholders(const String& textTemplate, const String& text, const String& text2 = String(),
                            const String& text3 = String());
/// The pieces between separators: empty inner pieces are kept, an empty last piece is dropped (so an
/// empty text gives no piece). An empty separator gives the whole text as one piece.
Vector<String> splitString(const String& text, const String& separator);

/// The digits 0-9 of the text, in order.
String digitsOnly(const String& text);
/// `digitsOnly`, with "+" in front when the text starts with "+".
String normalizePhoneNumber(const String& text);

/// n units drawn uniformly from the alphabet with the kernel's random generator (ids and nonces a peer
/// must not guess); empty for an empty alphabet.
String randomStringFrom(int n, const String& alphabet);
/// n units of A-Z, a-z and 0-9.
String randomString(int n);

}  // namespace quorvalen

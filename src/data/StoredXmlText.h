#pragma once

#include "base/String.h"

namespace quorvalen {

// Values in the one-line XML of the settings file. The file is read back line by line and the lines are
// joined without separators, so a value must not carry a line break (or any other control character) in
// the clear: those travel as numeric character references, which the element scanner does not know and
// which are therefore resolved before it sees the text. Any thread.

/// The text made safe for an attribute value: `xmlEscape`, with every unit below U+0020 written as a
/// decimal character reference ("&#10;") instead of being kept or dropped.
String storedAttributeValue(const String& text);

/// The XML text with every well-formed decimal ("&#10;") or hexadecimal ("&#xA;") character reference
/// resolved: to the character itself, or, for the five characters with a named entity, to that entity, so
/// that a resolved quote cannot end an attribute value early. Code points above U+FFFF become a surrogate
/// pair; a reference that is malformed or names no Unicode scalar value stays as it is. Named entities are
/// left for the scanner, so "&amp;#10;" still reads as the six characters "&#10;".
String resolveCharacterReferences(const String& xml);

}  // namespace quorvalen

#pragma once

#include "String.h"

namespace quorvalen {

/// The text made safe for XML attribute values and character data: "&" "'" ">" "<" and U+0022 become
/// "&amp;" "&apos;" "&gt;" "&lt;" "&quot;", and the characters XML 1.0 forbids (U+0000-U+0008, U+000B,
/// U+000C, U+000E-U+001F, U+FFFE, U+FFFF and unpaired surrogates) are dropped, since a server closes the
/// stream on them. Every other unit is kept. Any thread.
String xmlEscape(const String& text);

}  // namespace quorvalen

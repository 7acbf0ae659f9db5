#pragma once

#include "String.h"

namespace quorvalen {

// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks on output).

/// Writes the 4 * ceil(n / 3) characters of n bytes and a NUL to out (which holds that plus 1); returns the
/// number of characters.
int base64Encode(const unsigned char* bytes, char* out, int n);
/// Decodes count characters into out (which holds count / 4 * 3 + 3 bytes) and writes a NUL after the
/// bytes; returns the number of bytes. NUL, CR, LF, space, tab and "=" are skipped wherever they stand (no
/// padding is needed or checked); any other character outside the alphabet counts as the value 0. A final
/// group of 2 or 3 values gives 1 or 2 bytes, a lone value none.
int base64Decode(int count, const char* chars, unsigned char* out);
/// Base64 of the bytes of a byte string (one byte per unit); empty for an empty input.
String base64EncodeString(const String& bytes);
/// The bytes of base64 text as a byte string, up to the first zero byte (for texts; binary data goes
/// through `base64Decode`). Empty when nothing decodes.
String base64DecodeString(const String& text);

}  // namespace quorvalen

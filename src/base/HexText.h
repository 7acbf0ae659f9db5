#pragma once

#include "String.h"

#include <cstdint>

namespace quorvalen {

/// Two lowercase hex digits per byte, in order.
String hexString(const unsigned char* bytes, int n);
/// The value as 8 lowercase hex digits, most significant first.
String hex32(uint32_t value);
/// MD5 of the bytes of a byte string (`String::c_str`, so text beyond ASCII is encoded with
/// `String::encodeUtf8` first when its UTF-8 is meant), as 32 lowercase hex digits.
String md5Hex(const String& bytes);
/// SHA-1 of the same bytes as 40 lowercase hex digits; empty when the digest fails.
String sha1Hex(const String& bytes);

}  // namespace quorvalen

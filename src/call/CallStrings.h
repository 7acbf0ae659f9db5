#pragma once

#include "base/String.h"
#include "base/ZString.h"

/// The conversions between the engine's byte strings and the application's String, made where the two
/// meet (the callback wrapper and the manager wrapper).
namespace quorvalen {

/// One unit per byte, sign-extended: a byte string that gives the same bytes back through `toBytesZString`
/// (session ids, codec names).
String widenZString(const ZString& bytes);
/// The UTF-8 bytes as text (RFC 3629; ill-formed parts become U+FFFD): JIDs, IQ ids, stanza texts.
String decodeZString(const ZString& utf8);
/// The text's UTF-8 bytes.
ZString toUtf8ZString(const String& text);
/// The low byte of every unit: the reverse of `widenZString`.
ZString toBytesZString(const String& bytes);
/// The number at the start of the bytes as atoi reads it, but clamped to int instead of overflowing (ids and
/// generations come from the peer).
int leadingIntOf(const ZString& text);

}  // namespace quorvalen

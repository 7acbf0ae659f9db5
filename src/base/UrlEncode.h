#pragma once

#include "String.h"

namespace quorvalen {

/// Form encoding of a text: A-Z, a-z, 0-9 and !'()*-._~ are kept, a space becomes "+", every other
/// character is written as its UTF-8 bytes, each as `percentEncodeByte`. Any thread.
String urlEncode(const String& text);
/// "%" and the byte's two lowercase hex digits.
String percentEncodeByte(unsigned char byte);

}  // namespace quorvalen

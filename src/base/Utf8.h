#pragma once

#include <string>
#include <string_view>

namespace quorvalen {

/// UTF-8 of UTF-16 text (RFC 3629): a surrogate pair becomes one 4-byte sequence, a lone surrogate
/// U+FFFD; U+0000 is written as the byte 00.
std::string utf16ToUtf8(std::u16string_view text);

/// UTF-16 text of UTF-8 bytes (RFC 3629): each maximal ill-formed part (an overlong form, a byte that never
/// starts a sequence, a cut-short sequence, an encoded lone surrogate) becomes one U+FFFD, never the
/// character it disguises. Two 3-byte surrogate forms in a row (CESU-8, which older versions of this
/// program wrote) decode to the surrogate pair.
std::u16string utf8ToUtf16(std::string_view bytes);

}  // namespace quorvalen

#pragma once

#include <cstddef>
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

/// One character decoded by `utf8DecodeChar`: how many bytes it took and the one or two units it gave.
struct Utf8Char {
    int consumed;
    int count;
    char16_t units[2];
};

/// Decodes the character at the front of bytes [0, n) by the rules of `utf8ToUtf16`, for decoders that
/// receive their input in blocks: decoding a text character by character gives the same units as
/// `utf8ToUtf16` of the whole. When final is false and the bytes end inside a sequence that more bytes could
/// still complete, it consumes nothing ({0, 0}); the caller keeps those bytes and asks again with more, or
/// with final true once no more will come. n = 0 also gives {0, 0}.
Utf8Char utf8DecodeChar(const unsigned char* bytes, std::size_t n, bool final);

}  // namespace quorvalen

#include "Utf8.h"

#include "AsciiRun.h"
#include "String.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace quorvalen {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The same code decodes raw bytes and byte strings, whose units carry one byte each in their low 8 bits.
unsigned char byteOf(unsigned char b) {
    return b;
}

unsigned char byteOf(char16_t unit) {
    return static_cast<unsigned char>(unit);
}

size_t asciiRun(const unsigned char* src, size_t n, char16_t* out) {
    return widenAsciiRun(src, n, out);
}

size_t asciiRun(const char16_t* src, size_t n, char16_t* out) {
    size_t mixedEnd;
    return copyAsciiRun(src, n, out, mixedEnd);
}

size_t asciiRun(const char16_t* src, size_t n, char16_t* out, size_t& mixedEnd) {
    return copyAsciiRun(src, n, out, mixedEnd);
}

size_t asciiRun(const char16_t* src, size_t n, char* out, size_t& mixedEnd) {
    return narrowAsciiRun(src, n, out, mixedEnd);
}

bool inRange(unsigned char b, unsigned char low, unsigned char high) {
    return b >= low && b <= high;
}

// A UTF-8 byte as a unit of the output: a char, or a byte string's unit (sign-extended).
template <typename Out>
Out outByte(unsigned value) {
    if constexpr (sizeof(Out) == 1) {
        return static_cast<Out>(value);
    } else {
        return static_cast<Out>(static_cast<int16_t>(static_cast<signed char>(value)));
    }
}

// Write the 2-, 3- and 4-byte forms of a code point and return the position behind them.
template <typename Out>
Out* putTwo(Out* out, char32_t cp) {
    out[0] = outByte<Out>(0xC0 | (cp >> 6));
    out[1] = outByte<Out>(0x80 | (cp & 0x3F));
    return out + 2;
}

template <typename Out>
Out* putThree(Out* out, char32_t cp) {
    out[0] = outByte<Out>(0xE0 | (cp >> 12));
    out[1] = outByte<Out>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = outByte<Out>(0x80 | (cp & 0x3F));
    return out + 3;
}

template <typename Out>
Out* putFour(Out* out, char32_t cp) {
    out[0] = outByte<Out>(0xF0 | (cp >> 18));
    out[1] = outByte<Out>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = outByte<Out>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = outByte<Out>(0x80 | (cp & 0x3F));
    return out + 4;
}

// The range the first continuation byte must fall in after a lead byte (RFC 3629 section 4) is what rules
// out overlong forms and code points past U+10FFFF. 0xED admits the surrogate range here so that CESU-8
// pairs can be recognised; lone surrogates are replaced afterwards.
struct Lead {
    int continuations;
    unsigned char low;
    unsigned char high;
};

bool classify(unsigned char b, Lead& lead) {
    if (b >= 0xC2 && b <= 0xDF) {
        lead = {1, 0x80, 0xBF};
    } else if (b == 0xE0) {
        lead = {2, 0xA0, 0xBF};
    } else if (b >= 0xE1 && b <= 0xEF) {
        lead = {2, 0x80, 0xBF};
    } else if (b == 0xF0) {
        lead = {3, 0x90, 0xBF};
    } else if (b >= 0xF1 && b <= 0xF3) {
        lead = {3, 0x80, 0xBF};
    } else if (b == 0xF4) {
        lead = {3, 0x80, 0x8F};
    } else {
        return false;
    }
    return true;
}

char32_t leadBits(unsigned char b, int continuations) {
    static const unsigned char masks[] = {0x7F, 0x1F, 0x0F, 0x07};
    return b & masks[continuations];
}

// Decodes the character that starts at index i (whose byte is not ASCII) of the n units of src by the full
// rules. When final is false and the bytes end where the sequence could still complete, nothing is
// consumed: the caller waits for more bytes.
template <typename Unit>
Utf8Char decodeOne(const Unit* src, size_t i, size_t n, bool final) {
    const Utf8Char wait{0, 0, {0, 0}};
    auto at = [src](size_t k) { return byteOf(src[k]); };
    Lead lead;
    if (!classify(at(i), lead)) {
        return {1, 1, {kReplacement, 0}};
    }
    char32_t cp = leadBits(at(i), lead.continuations);
    size_t j = i + 1;
    for (int k = 0; k < lead.continuations; ++k) {
        if (j >= n) {
            return final ? Utf8Char{static_cast<int>(j - i), 1, {kReplacement, 0}} : wait;
        }
        unsigned char low = k == 0 ? lead.low : 0x80;
        unsigned char high = k == 0 ? lead.high : 0xBF;
        if (!inRange(at(j), low, high)) {
            return {static_cast<int>(j - i), 1, {kReplacement, 0}};
        }
        cp = (cp << 6) | (at(j) & 0x3F);
        ++j;
    }
    const int consumed = static_cast<int>(j - i);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        // A high surrogate is kept only as the first half of a CESU-8 pair: ED B0..BF 80..BF follows.
        const unsigned char low[] = {0xED, 0xB0, 0x80};
        const unsigned char high[] = {0xED, 0xBF, 0xBF};
        for (size_t k = 0; k < 3; ++k) {
            if (j + k >= n) {
                return final ? Utf8Char{consumed, 1, {kReplacement, 0}} : wait;
            }
            if (!inRange(at(j + k), low[k], high[k])) {
                return {consumed, 1, {kReplacement, 0}};
            }
        }
        auto second = static_cast<char16_t>(0xD000 | ((at(j + 1) & 0x3F) << 6) | (at(j + 2) & 0x3F));
        return {consumed + 3, 2, {static_cast<char16_t>(cp), second}};
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF) {
        return {consumed, 1, {kReplacement, 0}};
    }
    if (cp > 0xFFFF) {
        cp -= 0x10000;
        return {consumed,
                2,
                {static_cast<char16_t>(0xD800 + (cp >> 10)), static_cast<char16_t>(0xDC00 + (cp & 0x3FF))}};
    }
    return {consumed, 1, {static_cast<char16_t>(cp), 0}};
}

bool isContinuation(unsigned b) {
    return (b & 0xC0) == 0x80;
}

// Like decodeOne, but a complete well-formed sequence that is not a surrogate form (nearly every one) is
// decoded directly; everything else goes through the full rules, which give the same result for it.
template <typename Unit>
Utf8Char decodeNonAscii(const Unit* src, size_t i, size_t n, bool final) {
    const unsigned b0 = byteOf(src[i]);
    const size_t left = n - i;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left >= 2 && isContinuation(byteOf(src[i + 1]))) {
            const unsigned b1 = byteOf(src[i + 1]);
            return {2, 1, {static_cast<char16_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F)), 0}};
        }
    } else if ((b0 & 0xF0) == 0xE0) {
        if (left >= 3) {
            const unsigned b1 = byteOf(src[i + 1]);
            const unsigned b2 = byteOf(src[i + 2]);
            const char32_t cp = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
            if (isContinuation(b1) && isContinuation(b2) && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
                return {3, 1, {static_cast<char16_t>(cp), 0}};
            }
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left >= 4) {
            const unsigned b1 = byteOf(src[i + 1]);
            const unsigned b2 = byteOf(src[i + 2]);
            const unsigned b3 = byteOf(src[i + 3]);
            char32_t cp = ((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F);
            if (isContinuation(b1) && isContinuation(b2) && isContinuation(b3) && cp >= 0x10000 &&
                cp <= 0x10FFFF) {
                cp -= 0x10000;
                return {4,
                        2,
                        {static_cast<char16_t>(0xD800 + (cp >> 10)),
                         static_cast<char16_t>(0xDC00 + (cp & 0x3FF))}};
            }
        }
    }
    return decodeOne(src, i, n, final);
}

// Decodes src[position, n) into out, advancing position, until the input ends or fewer units than a character
// can give are left of room (at least 2); returns how many units it wrote.
template <typename Unit>
size_t decodeSome(const Unit* src, size_t& position, size_t n, char16_t* out, size_t room) {
    size_t i = position;  // a local, which stores through out cannot alias
    char16_t* dst = out;
    char16_t* const stop = out + room - 1;
    while (i < n && dst < stop) {
        const size_t run = asciiRun(src + i, std::min(n - i, static_cast<size_t>(stop - dst)), dst);
        i += run;
        dst += run;
        // Scripts other than Latin come as runs of non-ASCII characters: decode them in a row.
        while (i < n && dst < stop) {
            const unsigned char b = byteOf(src[i]);
            if (b < 0x80) {
                if (src[i] >= 0x80) {
                    // A byte string unit with stray high bits: its low byte is what counts.
                    *dst++ = b;
                    ++i;
                }
                break;
            }
            const Utf8Char c = decodeNonAscii(src, i, n, true);
            dst[0] = c.units[0];
            if (c.count == 2) {
                dst[1] = c.units[1];
            }
            dst += c.count;
            i += static_cast<size_t>(c.consumed);
        }
    }
    position = i;
    return static_cast<size_t>(dst - out);
}

// Encodes src[position, n) into out, advancing position, until the input ends or fewer units than a
// character can give are left of room (at least 4); returns how many units it wrote.
template <typename Out>
size_t encodeSome(const char16_t* src, size_t& position, size_t n, Out* out, size_t room) {
    const char16_t* p = src + position;  // locals, which stores through out cannot alias
    const char16_t* const end = src + n;
    Out* dst = out;
    Out* const stop = out + room - 3;
    while (p < end && dst < stop) {
        size_t mixedEnd;
        const size_t run = asciiRun(
            p, std::min(static_cast<size_t>(end - p), static_cast<size_t>(stop - dst)), dst, mixedEnd);
        p += run;
        dst += run;
        // Up to the last non-ASCII unit of the sixteen the run ended in, one unit at a time, as many as fit
        // (a unit gives at most 3 bytes, a pair one more than that; 3 units are left behind stop, and at
        // least one unit always fits).
        const size_t fit = (static_cast<size_t>(stop - dst) + 2) / 3;
        const char16_t* const limit = p + std::min(mixedEnd - run, fit);
        while (p < limit) {
            const char32_t u = *p++;
            if (u < 0x80) {
                *dst++ = static_cast<Out>(u);
            } else if (u < 0x800) {
                dst = putTwo(dst, u);
            } else if ((u & 0xF800) != 0xD800) {
                dst = putThree(dst, u);
            } else if (u <= 0xDBFF && p < end && (*p & 0xFC00) == 0xDC00) {
                dst = putFour(dst, 0x10000 + ((u - 0xD800) << 10) + (*p - 0xDC00));
                ++p;
            } else {
                dst = putThree(dst, kReplacement);  // a lone surrogate
            }
        }
    }
    position = static_cast<size_t>(p - src);
    return static_cast<size_t>(dst - out);
}

// Output goes through a block on the stack that is appended whole: the result is then written once, not
// filled with zeros first (a string cannot grow uninitialised before C++23), and the block stays in the
// first-level cache. some(i, block, room) converts from input position i on, as decodeSome and encodeSome
// do. The result reserves expected units: the exact or the least length, so that it is allocated once or
// seldom.
constexpr size_t kBlockBytes = 8192;

template <typename Out, typename ConvertSome>
std::basic_string<Out> convertInBlocks(size_t n, size_t expected, ConvertSome some) {
    std::basic_string<Out> out;
    out.reserve(expected);
    Out block[kBlockBytes / sizeof(Out)];
    size_t i = 0;
    while (i < n) {
        out.append(block, some(i, block, std::size(block)));
    }
    return out;
}

// No character gives more units than it has bytes, and in UTF-8 none takes fewer bytes than UTF-16 units.
template <typename Unit>
std::u16string decode(const Unit* src, size_t n) {
    return convertInBlocks<char16_t>(n, n, [src, n](size_t& i, char16_t* block, size_t room) {
        return decodeSome(src, i, n, block, room);
    });
}

template <typename Out>
std::basic_string<Out> encode(std::u16string_view text) {
    const size_t n = text.size();
    return convertInBlocks<Out>(n, n, [src = text.data(), n](size_t& i, Out* block, size_t room) {
        return encodeSome(src, i, n, block, room);
    });
}

}  // namespace

std::string utf16ToUtf8(std::u16string_view text) {
    return encode<char>(text);
}

Utf8Char utf8DecodeChar(const unsigned char* bytes, size_t n, bool final) {
    if (n == 0) {
        return {0, 0, {0, 0}};
    }
    if (bytes[0] < 0x80) {
        return {1, 1, {bytes[0], 0}};
    }
    return decodeNonAscii(bytes, 0, n, final);
}

std::u16string utf8ToUtf16(std::string_view bytes) {
    return decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

String String::encodeUtf8() const {
    return String(encode<char16_t>(text_));
}

String String::decodeUtf8() const {
    return String(decode(text_.data(), text_.size()));
}

std::string String::toUtf8() const {
    return utf16ToUtf8(text_);
}

String String::fromUtf8(std::string_view utf8) {
    return String(utf8ToUtf16(utf8));
}

}  // namespace quorvalen

#include "Utf8.h"

#include "AsciiRun.h"
#include "String.h"

#include <algorithm>
#include <cstdint>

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

#if defined(__SSE2__)
// Stores sixteen units of the input as they come: as bytes (ASCII units are right, the others are written
// over) or, for byte strings, as units.
template <typename Out>
void storeSixteen(Out* dst, __m128i low, __m128i upper) {
    if constexpr (sizeof(Out) == 1) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(low, upper));
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), upper);
    }
}

// How many units of the ASCII run at src (at most n) fill whole blocks of thirty-two, stored to dst as
// storeSixteen does: a long run (stanzas) goes on at this pace once sixteen units were ASCII.
template <typename Out>
size_t asciiRunOfThirtyTwos(const char16_t* src, size_t n, Out* dst) {
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    size_t i = 0;
    while (n - i >= 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 24));
        const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(any, high), _mm_setzero_si128())) != 0xFFFF) {
            break;
        }
        storeSixteen(dst + i, a, b);
        storeSixteen(dst + i + 16, c, d);
        i += 32;
    }
    return i;
}
#endif

// Encodes the units from position to chunkEnd into dst, advancing position, and returns the position behind
// the output. A pair that starts at chunkEnd - 1 is taken whole (its second unit lies before end), so the
// output is at most 3 bytes for each unit of the chunk and one more.
template <typename Out>
Out* encodeChunk(const char16_t*& position, const char16_t* chunkEnd, const char16_t* end, Out* dst) {
    const char16_t* p = position;  // a local, which stores through dst cannot alias
    while (p < chunkEnd) {
        const char16_t* scalarEnd = chunkEnd;
#if defined(__SSE2__)
        if (chunkEnd - p >= 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
            storeSixteen(dst, low, upper);
            const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
            const __m128i zero = _mm_setzero_si128();
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(low, upper), high), zero)) ==
                0xFFFF) {
                p += 16;
                dst += 16;
                const size_t run = asciiRunOfThirtyTwos(p, static_cast<size_t>(chunkEnd - p), dst);
                p += run;
                dst += run;
                continue;
            }
            // Bit k set for the units below U+0080: the ASCII units in front are already stored, and the
            // units up to the last other one of the sixteen are encoded one at a time.
            const unsigned ascii = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(low, high), zero),
                                                  _mm_cmpeq_epi16(_mm_and_si128(upper, high), zero))));
            const unsigned other = ~ascii & 0xFFFF;
            scalarEnd = p + ascii_run_detail::lastSetBit(other) + 1;
            const int run = ascii_run_detail::firstSetBit(other);
            p += run;
            dst += run;
        }
#endif
        while (p < scalarEnd) {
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
    position = p;
    return dst;
}

template <typename Out>
std::basic_string<Out> encode(std::u16string_view text) {
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    std::basic_string<Out> out;
    // Room for the most the text can give, 3 bytes a unit (a pair gives 4 for its 2); the pages the result
    // never reaches are never touched.
    out.resize_and_overwrite(3 * text.size(), [&](Out* buffer, size_t) {
        return static_cast<size_t>(encodeChunk(p, end, end, buffer) - buffer);
    });
    return out;
}

// No character gives more units than it has bytes: one unit of room a byte, and one spare because decodeSome
// keeps room for a pair.
template <typename Unit>
std::u16string decode(const Unit* src, size_t n) {
    std::u16string out;
    out.resize_and_overwrite(n + 1, [&](char16_t* buffer, size_t room) {
        size_t i = 0;
        return decodeSome(src, i, n, buffer, room);
    });
    return out;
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

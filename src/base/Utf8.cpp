#include "Utf8.h"

#include "String.h"

#include <cstdint>
#include <cstring>

namespace quorvalen {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool inRange(unsigned char b, unsigned char low, unsigned char high) {
    return b >= low && b <= high;
}

// Writes one code point (at most U+10FFFF) and returns the position behind it.
char* putCodePoint(char* out, char32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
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

// Decodes the character that starts at index i (whose byte is not ASCII) of the n bytes reached through
// `at(i)`, so the same code serves raw bytes and byte strings (whose units carry one byte each in their low 8
// bits). When final is false and the bytes end where the sequence could still complete, nothing is
// consumed: the caller waits for more bytes.
template <typename ByteAt>
Utf8Char decodeOne(ByteAt at, size_t i, size_t n, bool final) {
    const Utf8Char wait{0, 0, {0, 0}};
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

template <typename ByteAt>
std::u16string decode(size_t n, ByteAt at) {
    std::u16string out(n, u'\0');
    char16_t* dst = out.data();
    size_t i = 0;
    while (i < n) {
        unsigned char b = at(i);
        if (b < 0x80) {
            *dst++ = b;
            ++i;
            continue;
        }
        Utf8Char c = decodeOne(at, i, n, true);
        *dst++ = c.units[0];
        if (c.count == 2) {
            *dst++ = c.units[1];
        }
        i += static_cast<size_t>(c.consumed);
    }
    out.resize(static_cast<size_t>(dst - out.data()));
    return out;
}

// Encodes into a buffer of at least 3 bytes per unit (a pair of units takes 4) and returns its end.
char* encode(std::u16string_view text, char* out) {
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t u = text[i];
        if (u < 0x80) {
            *out++ = static_cast<char>(u);
        } else if (u < 0xD800 || u > 0xDFFF) {
            out = putCodePoint(out, u);
        } else if (u <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out = putCodePoint(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            out = putCodePoint(out, kReplacement);
        }
    }
    return out;
}

}  // namespace

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out(text.size() * 3, '\0');
    char* end = encode(text, out.data());
    out.resize(static_cast<size_t>(end - out.data()));
    return out;
}

Utf8Char utf8DecodeChar(const unsigned char* bytes, size_t n, bool final) {
    if (n == 0) {
        return {0, 0, {0, 0}};
    }
    if (bytes[0] < 0x80) {
        return {1, 1, {bytes[0], 0}};
    }
    return decodeOne([bytes](size_t i) { return bytes[i]; }, 0, n, final);
}

std::u16string utf8ToUtf16(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    return decode(bytes.size(), [data](size_t i) { return data[i]; });
}

String String::encodeUtf8() const {
    std::string utf8 = utf16ToUtf8(text_);
    String result;
    result.text_.resize(utf8.size());
    char16_t* dst = result.text_.data();
    for (char c : utf8) {
        *dst++ = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c)));
    }
    return result;
}

String String::decodeUtf8() const {
    const char16_t* units = text_.data();
    return String(decode(text_.size(), [units](size_t i) { return static_cast<unsigned char>(units[i]); }));
}

std::string String::toUtf8() const {
    return utf16ToUtf8(text_);
}

String String::fromUtf8(std::string_view utf8) {
    return String(utf8ToUtf16(utf8));
}

}  // namespace quorvalen

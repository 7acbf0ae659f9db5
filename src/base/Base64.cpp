/*
 * Converts between bytes and base64 text. The buffer functions work on three bytes against four
 * characters at a time and end their output with a NUL, while the String forms size a buffer and
 * call them. Decoding looks characters up in a table derived from the encoding alphabet at compile
 * time, so both directions share one definition.
 */
#include "Base64.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace quorvalen {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr unsigned char kSkip = 0xFF;

// The 6-bit value of every byte; kSkip for what decoding passes over. Folded vCard photos carry spaces
// and tabs, which must not count as values.
constexpr std::array<unsigned char, 256> makeValues() {
    // Zero-filled first, so a character that is neither in the alphabet nor skipped decodes like
    // 'A', as 0.
    std::array<unsigned char, 256> values{};
    for (int i = 0; i < 64; ++i) {
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    }
    for (unsigned char c : {'\0', '\r', '\n', ' ', '\t', '='}) {
        values[c] = kSkip;
    }
    return values;
}

constexpr std::array<unsigned char, 256> kValues = makeValues();

}  // namespace

int base64Encode(const unsigned char* bytes, char* out, int n) {
    int o = 0;
    int i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out[o++] = kAlphabet[v >> 18];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = kAlphabet[v & 63];
    }
    // One byte left fills two characters, the second with four zero bits at its end: "M" (0x4D)
    // gives the values 19 and 16, so "TQ==".
    if (n - i == 1) {
        const unsigned v = bytes[i] << 16;
        out[o++] = kAlphabet[v >> 18];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = '=';
        out[o++] = '=';
    } else if (n - i == 2) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out[o++] = kAlphabet[v >> 18];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = '=';
    }
    out[o] = '\0';
    return o;
}

int base64Decode(int count, const char* chars, unsigned char* out) {
    int o = 0;
    unsigned group[4];
    int filled = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char v = kValues[static_cast<unsigned char>(chars[i])];
        if (v == kSkip) {
            continue;
        }
        group[filled++] = v;
        if (filled == 4) {
            // The casts drop the bits that already went into the byte before: values 19, 22, 5, 46
            // ("TWFu") give 77, 97, 110 ("Man").
            out[o++] = static_cast<unsigned char>((group[0] << 2) | (group[1] >> 4));
            out[o++] = static_cast<unsigned char>((group[1] << 4) | (group[2] >> 2));
            out[o++] = static_cast<unsigned char>((group[2] << 6) | group[3]);
            filled = 0;
        }
    }
    // Two values hold 12 bits, enough for one byte; a lone value holds only 6 and is dropped.
    if (filled >= 2) {
        out[o++] = static_cast<unsigned char>((group[0] << 2) | (group[1] >> 4));
    }
    if (filled == 3) {
        out[o++] = static_cast<unsigned char>((group[1] << 4) | (group[2] >> 2));
    }
    out[o] = '\0';
    return o;
}

String base64EncodeString(const String& bytes) {
    const std::string in = bytes.bytes();
    std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
    int n = base64Encode(reinterpret_cast<const unsigned char*>(in.data()), out.data(),
                         static_cast<int>(in.size()));
    return String(out.data(), n);
}

String base64DecodeString(const String& text) {
    const std::string in = text.bytes();
    // Seven characters are the tight case: 7 / 4 * 3 + 3 = 6, for five bytes and the NUL.
    std::vector<unsigned char> out(in.size() / 4 * 3 + 3);
    base64Decode(static_cast<int>(in.size()), in.data(), out.data());
    return String(reinterpret_cast<const char*>(out.data()));
}

}  // namespace quorvalen

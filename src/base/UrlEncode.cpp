/*
 * Form-encodes text by converting it to UTF-8 and then deciding byte by byte, so "é" becomes
 * "%c3%a9".
 */
#include "UrlEncode.h"

#include "HexText.h"
#include "Utf8.h"

#include <cstring>

namespace quorvalen {

namespace {

bool keptAsIs(unsigned char c) {
    // strchr also finds the terminating null of its string, so without the zero test byte 0 would
    // be kept raw instead of escaped.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("!'()*-._~", c) != nullptr);
}

}  // namespace

String urlEncode(const String& text) {
    String out;
    for (char c : utf16ToUtf8(text.units())) {
        const auto b = static_cast<unsigned char>(c);
        if (keptAsIs(b)) {
            out += static_cast<char16_t>(b);
        } else if (b == ' ') {
            out += u'+';
        } else {
            out += percentEncodeByte(b);
        }
    }
    return out;
}

String percentEncodeByte(unsigned char byte) {
    return String(u"%") + hexString(&byte, 1);
}

}  // namespace quorvalen

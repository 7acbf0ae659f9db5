/*
 * Converts in two layers: widening and narrowing map bytes to units one to one, and the UTF-8 pair
 * builds on them.
 */
#include "CallStrings.h"

#include "base/DecimalText.h"

namespace quorvalen {

String widenZString(const ZString& bytes) {
    return String(bytes.c_str(), bytes.length);
}

String decodeZString(const ZString& utf8) {
    // decodeUtf8 takes its input as one byte per unit, hence the widening first.
    return widenZString(utf8).decodeUtf8();
}

ZString toUtf8ZString(const String& text) {
    return toBytesZString(text.encodeUtf8());
}

ZString toBytesZString(const String& bytes) {
    const std::string low = bytes.bytes();
    return ZString(low.data(), static_cast<int>(low.size()));
}

int leadingIntOf(const ZString& text) {
    return leadingInt(widenZString(text));
}

}  // namespace quorvalen

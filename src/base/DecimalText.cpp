/*
 * Reads a leading decimal number by gathering its magnitude unsigned, then applying the sign and
 * the caller's bounds.
 */
#include "DecimalText.h"

#include <algorithm>
#include <climits>

namespace quorvalen {

int64_t leadingInteger(const String& text, int64_t lowest, int64_t highest) {
    const std::u16string& units = text.units();
    std::size_t i = 0;
    while (i < units.size() && (units[i] == u' ' || (units[i] >= u'\t' && units[i] <= u'\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < units.size() && (units[i] == u'-' || units[i] == u'+')) {
        negative = units[i] == u'-';
        ++i;
    }
    // The magnitude stops growing once it is past every int64_t; the bounds then decide.
    constexpr uint64_t kBeyond = uint64_t(1) << 63;  // the magnitude of INT64_MIN
    uint64_t magnitude = 0;
    for (; i < units.size() && units[i] >= u'0' && units[i] <= u'9'; ++i) {
        const unsigned digit = units[i] - u'0';
        // Tests before multiplying, so nothing wraps: from 922337203685477580, digit 8 reaches
        // exactly 2^63, while 9 gives kBeyond + 1, where further digits keep it.
        magnitude = magnitude > (kBeyond - digit) / 10 ? kBeyond + 1 : magnitude * 10 + digit;
    }
    int64_t value = 0;
    if (negative) {
        // 2^63 does not fit int64_t, so it cannot be converted and negated; the minimum is given
        // directly.
        value = magnitude >= kBeyond ? INT64_MIN : -static_cast<int64_t>(magnitude);
    } else {
        value = magnitude >= kBeyond ? INT64_MAX : static_cast<int64_t>(magnitude);
    }
    return std::clamp(value, lowest, highest);
}

int leadingInt(const String& text) {
    return static_cast<int>(leadingInteger(text, INT_MIN, INT_MAX));
}

}  // namespace quorvalen

/*
 * Wraps text in directional isolates: `isolatedName` first turns line breaks into spaces, then
 * `isolated` puts the balanced text between its own opening mark and pop.
 */
#include "base/BidiIsolation.h"

namespace quorvalen {

String balancedIsolates(const String& text) {
    std::u16string result;
    result.reserve(text.units().size());
    int open = 0;
    for (char16_t unit : text.units()) {
        // With nothing open, this pop would close the caller's isolate.
        if (unit == kPopDirectionalIsolate) {
            if (open == 0) {
                continue;
            }
            --open;
        } else if (opensIsolate(unit)) {
            ++open;
        }
        result += unit;
    }
    // Innermost or not, isolates all end with the same mark, so a count suffices.
    result.append(static_cast<std::size_t>(open), kPopDirectionalIsolate);
    return String(std::move(result));
}

String isolated(const String& text) {
    String result(u"\u2068");
    result += balancedIsolates(text);
    result += kPopDirectionalIsolate;
    return result;
}

String isolatedName(const String& name) {
    std::u16string units = name.units();
    for (char16_t& unit : units) {
        if (endsParagraph(unit) || unit == u'\v' || unit == u'\f' || unit == 0x2028) {
            unit = u' ';
        }
    }
    return isolated(String(std::move(units)));
}

}  // namespace quorvalen

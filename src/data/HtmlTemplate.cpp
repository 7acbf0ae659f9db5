/*
 * Builds HTML by plain substitution: fillTemplate walks the template's UTF-16 units and at each
 * position copies either a placeholder's value or a single unit, while htmlImageUrl turns a
 * picture path into text fit to be such a value.
 */
#include "HtmlTemplate.h"

#include <string>

namespace quorvalen {

String fillTemplate(const String& text, const std::vector<TemplateValue>& values) {
    const std::u16string& units = text.units();
    std::u16string out;
    out.reserve(units.size());
    for (std::size_t at = 0; at < units.size();) {
        const TemplateValue* match = nullptr;
        for (const TemplateValue& value : values) {
            const std::u16string& name = value.placeholder.units();
            // Only a strictly longer name displaces an earlier match, so of two equal placeholders
            // the first in the list wins.
            if (!name.empty() && units.compare(at, name.size(), name) == 0 &&
                (match == nullptr || name.size() > match->placeholder.units().size())) {
                match = &value;
            }
        }
        if (match != nullptr) {
            out += match->value.units();
            at += match->placeholder.units().size();
        } else {
            out += units[at++];
        }
    }
    return String(std::move(out));
}

String htmlImageUrl(const String& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = path.startsWith(String(u"/")) ? "file://" : "";
    // The byte has to be unsigned, since a negative char would give a negative index into the
    // digits below. A letter "é" is the bytes C3 A9 in UTF-8 and becomes "%C3%A9".
    for (unsigned char byte : path.toUtf8()) {
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                           byte == '~' || byte == '/';
        if (plain) {
            url += static_cast<char>(byte);
        } else {
            url += '%';
            url += hex[byte >> 4];
            url += hex[byte & 15];
        }
    }
    return String::fromUtf8(url);
}

}  // namespace quorvalen

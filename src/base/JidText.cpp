#include "JidText.h"

#include "TextUtils.h"

#include <algorithm>

namespace quorvalen {

namespace {

bool isAsciiAlnum(char16_t u) {
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

// An empty text fails, which is how the checks below refuse an empty user or domain.
bool allOf(std::u16string_view text, std::u16string_view extra) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [extra](char16_t u) {
        return isAsciiAlnum(u) || extra.find(u) != std::u16string_view::npos;
    });
}

String textBefore(const String& text, const String& separator) {
    int at = text.indexOf(separator);
    return at < 0 ? text : text.substring(0, at);
}

}  // namespace

String jidNode(const String& jid) {
    return textBefore(jid, String(u"@"));
}

String jidDomain(const String& jid) {
    return textAfter(String(u"@"), jid);
}

String jidResource(const String& jid) {
    return textAfter(String(u"/"), jid);
}

String stripResource(const String& jid) {
    return textBefore(jid, String(u"/"));
}

bool isValidJid(const String& text) {
    std::u16string_view s = text.units();
    size_t at = s.find(u'@');
    return at != std::u16string_view::npos && allOf(s.substr(0, at), u"#%+-._") &&
           allOf(s.substr(at + 1), u".-");
}

bool isValidUserName(const String& text) {
    return allOf(text.units(), u"#%-._");
}

}  // namespace quorvalen

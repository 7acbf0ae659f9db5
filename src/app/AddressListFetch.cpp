/*
 * Downloads a page over HTTPS and extracts server addresses from it. The fetch empties the list,
 * checks the URL, limits the body size and hands the reply to the parser, which turns tags into
 * spaces and reads space-ended tokens after each marker. Parsing needs no network and can be used
 * on its own with text already at hand.
 */
#include "app/AddressListFetch.h"

#include "base/HttpRequest.h"

namespace quorvalen {

namespace {

const String kMarker = u"addresses:";
const String kDefaultPort = u"443";
/// An address page is a short list, in text or a little HTML; a larger answer is not one.
constexpr std::int64_t kMaxAddressPageSize = 64 * 1024;

/// Plain decimal 1 to 65535: digits only, no leading zero (the number read back must give the same text).
bool isPortText(const String& port) {
    // Five digits at most keep the value within 99999, so it cannot overflow; 65536 passes here
    // and fails the final comparison. Refusing a leading zero also rules out port 0.
    if (port.isEmpty() || port.length() > 5 || port.charAt(0) == u'0') {
        return false;
    }
    long value = 0;
    for (char16_t unit : port.units()) {
        if (unit < u'0' || unit > u'9') {
            return false;
        }
        value = value * 10 + (unit - u'0');
    }
    return value <= 65535;
}

String withoutTags(String text) {
    for (;;) {
        const int open = text.indexOf(u"<");
        if (open < 0) {
            return text;
        }
        const int close = text.indexOf(u">", open);
        if (close < 0) {
            return text;
        }
        text.replace(open, close + 1, u" ");
    }
}

bool seenHost(const Vector<QuorvalenIp>& found, int from, const String& host) {
    for (int i = from; i < found.count(); ++i) {
        if (found[static_cast<std::size_t>(i)].address == host) {
            return true;
        }
    }
    return false;
}

}  // namespace

void parseAddressList(const String& reply, Vector<QuorvalenIp>& out) {
    const String text = withoutTags(reply);
    // Duplicates are looked for from this index on, so entries the caller already had in the list
    // do not suppress a host.
    const int firstOfReply = out.count();
    int marker = text.indexOf(kMarker);
    while (marker >= 0) {
        const int sectionStart = marker + kMarker.length();
        int at = sectionStart;
        for (;;) {
            const int space = text.indexOf(u" ", at);
            if (space < 0) {
                break;  // a last token with no space after it is not read
            }
            const String token = text.substring(at, space).trim();
            at = space + 1;
            if (token.isEmpty()) {
                continue;
            }
            const int colon = token.indexOf(u":");
            const String host = colon < 0 ? token : token.substring(0, colon);
            const String port = colon < 0 ? kDefaultPort : token.substring(colon + 1);
            if (!host.isIpv4Address() || !isPortText(port)) {
                break;
            }
            if (!seenHost(out, firstOfReply, host)) {
                out.push_back(QuorvalenIp(host, port));
            }
        }
        // The search resumes right after the marker, not where token reading stopped, so a marker
        // inside text already read still opens its own section.
        marker = text.indexOf(kMarker, sectionStart);
    }
}

int fetchAddressList(const String& url, Vector<QuorvalenIp>& out) {
    // Cleared before any check, so a failed fetch leaves the list empty.
    out.clear();
    if (!url.toLowerCase().startsWith(u"https://")) {
        return -1;
    }
    HttpRequest request;
    if (request.setUrl(url) != 0) {
        return -1;
    }
    // The limit must be in place before the request runs.
    request.maxBodySize = kMaxAddressPageSize;
    if (request.perform(String(), String(), "GET") != 0) {
        return -1;
    }
    parseAddressList(request.responseBody(), out);
    return 0;
}

}  // namespace quorvalen

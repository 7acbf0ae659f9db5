/*
 * Holds the text rules of the bot's chat, without state or side effects: a reply is first
 * classified by marker phrases, then read by the parser for its kind, and the answers to typed
 * commands are formatted here too. Unusable input comes back as empty values or an unset flag,
 * which the caller checks before changing anything.
 */
#include "app/ServiceBotReplies.h"

#include "base/Base64.h"
#include "base/TextUtils.h"
#include "net/InetAddress.h"

namespace quorvalen {

namespace {

bool contains(const String& body, const char* text) { return body.indexOf(String(text)) >= 0; }

/// Entries "host:port" of a decoded list; those without a host, or whose port is not 1 to 65535 in decimal
/// (the sockets' own rule), are skipped.
Vector<QuorvalenIp> addressEntries(const String& decoded) {
    Vector<QuorvalenIp> entries;
    for (const String& piece : splitString(decoded, String(u" "))) {
        const String entry = piece.trim();
        // The first colon splits the entry, so "relay.example:3478" passes, while an unbracketed
        // IPv6 address is skipped because the rest isn't a decimal port.
        const int colon = entry.indexOf(String(u":"));
        if (colon < 0) {
            continue;
        }
        const String host = entry.substring(0, colon);
        const String port = entry.substring(colon + 1);
        in_port_t number = 0;
        if (!host.isEmpty() && inetaddress::ParsePort(port.toUtf8().c_str(), &number)) {
            entries.push_back(QuorvalenIp(host, port));
        }
    }
    return entries;
}

}  // namespace

// The order matters: "setmobile_response" also contains "setmobile", so testing the ignored words
// first would discard every relay list.
BotReplyKind classifyBotReply(const String& body) {
    if (contains(body, "setmobile_response")) {
        return BotReplyKind::RelayLists;
    }
    if (contains(body, "Your personal account page")) {
        return BotReplyKind::PersonalPage;
    }
    if (contains(body, "stat_voice_relays")) {
        return BotReplyKind::ReportEcho;
    }
    if (contains(body, "setmobile") || contains(body, "mypage") || contains(body, "Please, enter command")) {
        return BotReplyKind::Ignored;
    }
    return BotReplyKind::ChatText;
}

PersonalPageReply parsePersonalPageReply(const String& body) {
    PersonalPageReply reply;
    reply.url = textBetween(String(u"*Your personal account page:* "), String(u"\n"), body);
    reply.balance = textAfter(String(u"*Your balance:* "), body);
    return reply;
}

String siteBaseOfPersonalPage(const String& url) {
    const String scheme(u"https://");
    if (!url.startsWith(scheme)) {
        return String();
    }
    const int slash = url.indexOf(String(u"/"), scheme.length());
    if (slash <= scheme.length()) {
        return String();
    }
    return url.substring(0, slash);
}

String normalizedSiteBase(const String& base) {
    String normalized = base;
    // A loop, so that several trailing slashes all go.
    while (normalized.endsWith(String(u"/"))) {
        normalized = normalized.substring(0, normalized.length() - 1);
    }
    return normalized;
}

RelayListsReply parseRelayListsReply(const String& body) {
    RelayListsReply reply;
    const Vector<String> fields = splitString(body, String(u" "));
    // Splitting on spaces is possible because the lists travel as Base64, which has none; the
    // spaces between entries appear only after decoding.
    if (fields.size() < 5) {
        return reply;
    }
    // Complete speaks of the field count alone; any of the lists may still turn out empty.
    reply.complete = true;
    for (const String& url : splitString(base64DecodeString(fields[1]), String(u" "))) {
        if (!url.trim().isEmpty()) {
            reply.urls.push_back(url.trim());
        }
    }
    reply.servers = addressEntries(base64DecodeString(fields[2]));
    reply.stunRelays = addressEntries(base64DecodeString(fields[3]));
    reply.turnRelays = addressEntries(base64DecodeString(fields[4]));
    return reply;
}

String relayListAnswer(const Vector<QuorvalenStunIp>& relays) {
    String answer;
    for (const QuorvalenStunIp& relay : relays) {
        // One line per relay, such as "# relay.example:3478; 2; 40; " for level 2 and latency 40.
        answer += String(u"# ") + relay.host + u":" + relay.port + u"; " + String::number(relay.level) + u"; " +
                  String::number(relay.latency) + u"; " + u"\n";
    }
    return answer;
}

RelayAddress parseRelayArgument(const Vector<String>& words) {
    RelayAddress address;
    if (words.size() < 2) {
        return address;
    }
    const Vector<String> parts = splitString(words[1], String(u":"));
    // Both host and port must be non-empty; parts after a second colon are ignored.
    if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty()) {
        return address;
    }
    address.usable = true;
    address.host = parts[0];
    address.port = parts[1];
    return address;
}

// The "ok" is fixed text, so a failed probe shows only in the numbers, with level=0.
String relayProbeAnswer(int level, int latency) {
    return String(u"# ok\nlevel=") + String::number(level) + u", latency=" + String::number(latency);
}

}  // namespace quorvalen

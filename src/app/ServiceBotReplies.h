#pragma once

#include "base/String.h"
#include "base/Vector.h"
#include "data/RelayLists.h"
#include "data/ServerAddressList.h"

namespace quorvalen {

/// What a reply of the service's bot asks for, first matching rule first (each a search anywhere in the
/// body): the relay and server lists ("setmobile_response"), the personal page and balance ("Your personal
/// account page"), the echo of a relay report ("stat_voice_relays", ignored), or else a text the user reads in
/// the bot's chat, unless it answers one of the client's own commands ("setmobile", "mypage") or is the
/// bot's prompt ("Please, enter command").
enum class BotReplyKind { RelayLists, PersonalPage, ReportEcho, ChatText, Ignored };

/// The kind of the body. Pure; any thread.
BotReplyKind classifyBotReply(const String& body);

/// The personal page and balance of a personal-page reply: the URL between "*Your personal account page:* "
/// and the next line break, the balance after "*Your balance:* "; each empty when its marker (or the line
/// break) is missing.
struct PersonalPageReply {
    String url;
    String balance;
};
PersonalPageReply parsePersonalPageReply(const String& body);

/// The base of the service's web pages a personal page may move it to: the scheme and host of an https URL
/// (everything before the first "/" after "://"), without a trailing "/". Empty when the URL is not https,
/// has no host, or has no path after the host, so such a page leaves the base where it is.
String siteBaseOfPersonalPage(const String& url);

/// The base without its trailing "/" (the configured base ends with one; pages are appended as "/...").
String normalizedSiteBase(const String& base);

/// The lists of a "setmobile_response" reply: fields separated by single spaces, field 1 to 4 base64 texts
/// of space-separated entries: the address-list URLs, the service's server addresses, the STUN relays and
/// the TURN relays ("host:port"; trimmed, split at the first ":"; entries without a host, or whose port is
/// not 1 to 65535 in decimal, skipped).
/// `complete` is false for fewer than 5 fields, and then every list is empty.
struct RelayListsReply {
    bool complete = false;
    Vector<String> urls;
    Vector<QuorvalenIp> servers;
    Vector<QuorvalenIp> stunRelays;
    Vector<QuorvalenIp> turnRelays;
};
RelayListsReply parseRelayListsReply(const String& body);

/// The answer to "#stunlist" and "#turnlist": one line per relay in list order, "# " + host + ":" + port +
/// "; " + level + "; " + latency + "; " and a line break; empty for an empty list.
String relayListAnswer(const Vector<QuorvalenStunIp>& relays);

/// The relay a "#setturn" or "#setstun" line names: its second word split at ":", usable when it has host
/// and port (both non-empty).
struct RelayAddress {
    bool usable = false;
    String host;
    String port;
};
RelayAddress parseRelayArgument(const Vector<String>& words);

/// The answer after a relay was set and probed: "# ok\nlevel=" + level + ", latency=" + latency.
String relayProbeAnswer(int level, int latency);

}  // namespace quorvalen

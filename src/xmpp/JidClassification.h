#pragma once

#include "base/String.h"
#include "xmpp/XmppConnectionSettings.h"

namespace quorvalen {

// What a JID stands for, by the service and domain names of the settings. Pure functions; any thread.

/// Network codes of `jidNetwork`.
namespace network {
inline constexpr int kOther = -1;
inline constexpr int kGizmo = 2;
inline constexpr int kIcq = 3;
inline constexpr int kAim = 4;
inline constexpr int kYahoo = 5;
inline constexpr int kGoogle = 6;
inline constexpr int kQuorvalen = 7;  ///< a client of this program, whatever its server
inline constexpr int kMsn = 9;
inline constexpr int kTelephone = 8;  ///< a telephone number at the gateway domain
inline constexpr int kGateway = 10;   ///< any other user at the gateway domain
}  // namespace network

/// True when both name the same entity: user and domain compared without case, the resource exactly.
/// An empty JID equals only an empty one.
bool sameJid(const String& a, const String& b);

/// The text to show for a JID: a Google user without the domain (the second mail domain always, the main
/// one only on a Google Talk account), any other JID unchanged.
String jidDisplayName(const String& jid, bool googleTalkAccount, const XmppConnectionSettings& names);

/// The network a JID belongs to (`network::`): a client of this program by its resource, a user or the
/// service of one of the transports, a Gizmo Project user, a Google user (by domain, or a resource of
/// Google's own client), a user at the telephone gateway, or `network::kOther`. Transport and Google domains
/// must match exactly.
int jidNetwork(const String& jid, const XmppConnectionSettings& names);

}  // namespace quorvalen

#pragma once

#include "base/String.h"
#include "base/Vector.h"
#include "data/ServerAddressList.h"

namespace quorvalen {

// The own service's server addresses as its web pages publish them: any text or HTML in which the marker
// "addresses:" is followed by tokens, each an IPv4 address with an optional ":" and port (443 when none),
// each followed by a space.

/// Appends the addresses of the reply to out, in order. Every markup tag ("<" to the next ">") first
/// becomes one space. After each "addresses:" the tokens up to the next space are read (a token with no
/// space after it is not read; empty ones are skipped); the section ends at the first token whose host is
/// not a dotted quad or whose port is not plain decimal 1 to 65535 (a leading zero ends it too), and the
/// next "addresses:" is looked for. A host already found in this reply is not added again (its first port
/// stays). Any thread.
void parseAddressList(const String& reply, Vector<QuorvalenIp>& out);

/// Empties out, fetches the URL (GET; HTTPS only, verified, as the stored list of URLs demands) and parses
/// the reply. 0 when a reply was read, also when it named no address; -1 when the URL is not HTTPS, the
/// request failed or the reply was longer than 64 KiB (cut off as it arrived). Blocks up to the request's
/// time-outs: worker threads only.
int fetchAddressList(const String& url, Vector<QuorvalenIp>& out);

}  // namespace quorvalen

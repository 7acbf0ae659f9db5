#pragma once

#include <netinet/in.h>
#include <string>

class AbortSignal;

/// Host-name resolution that an abort ends at once. getaddrinfo cannot be interrupted and may wait as long
/// as the system's resolver takes, so it runs on a helper thread of its own while the caller waits for the
/// answer or the abort signal, whichever comes first. After an abort the helper finishes on its own and
/// its answer is dropped; it holds nothing of the caller's.
namespace hostlookup {

/// The first IPv4 address of the host (a dotted quad as it stands, without a helper), port 0. False when
/// the name does not resolve or the signal was raised (before or during the wait). Any thread.
bool Resolve(const std::string& host, sockaddr_in* out, const AbortSignal& abort);

}  // namespace hostlookup

#pragma once

#include <netinet/in.h>

class AbortSignal;
class ZString;

/// Bounded waits on a descriptor with poll (no descriptor-number limit, EINTR resumed with the time
/// that is left), optionally ended early by an abort signal.
namespace socketwait {

/// What a wait returns when the abort signal was raised (before or during the wait).
constexpr int kAborted = -2;

/// 1 when the descriptor is readable (or has an error or hang-up to report), 0 on time-out, -1 on a poll
/// error, `kAborted` once the abort signal (when given) is raised. microseconds < 0 waits without limit.
int WaitReadable(int fd, long long microseconds, const AbortSignal* abort = nullptr);
/// The same for writability.
int WaitWritable(int fd, long long microseconds, const AbortSignal* abort = nullptr);
/// One recvfrom into the buffer (up to its capacity), resumed after EINTR; the sender goes to source. The
/// byte count (the buffer's length set to it) or -1 with errno.
int ReceiveFrom(int fd, ZString* buffer, sockaddr_in* source);

}  // namespace socketwait

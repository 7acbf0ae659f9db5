#pragma once

#include <netinet/in.h>

class ZString;

/// Bounded waits on a descriptor with poll (no descriptor-number limit, EINTR resumed with the time
/// that is left).
namespace socketwait {

/// 1 when the descriptor is readable (or has an error or hang-up to report), 0 on time-out, -1 on a poll
/// error. microseconds < 0 waits without limit.
int WaitReadable(int fd, long long microseconds);
/// The same for writability.
int WaitWritable(int fd, long long microseconds);
/// One recvfrom into the buffer (up to its capacity), resumed after EINTR; the sender goes to source. The
/// byte count (the buffer's length set to it) or -1 with errno.
int ReceiveFrom(int fd, ZString* buffer, sockaddr_in* source);

}  // namespace socketwait

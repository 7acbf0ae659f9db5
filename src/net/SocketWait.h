#pragma once

/// Bounded waits on a descriptor with poll (no descriptor-number limit, EINTR resumed with the time
/// that is left).
namespace socketwait {

/// 1 when the descriptor is readable (or has an error or hang-up to report), 0 on time-out, -1 on a poll
/// error. microseconds < 0 waits without limit.
int WaitReadable(int fd, long long microseconds);
/// The same for writability.
int WaitWritable(int fd, long long microseconds);

}  // namespace socketwait

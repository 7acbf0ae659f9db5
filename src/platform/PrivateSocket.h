#pragma once

#include <string>
#include <sys/types.h>

namespace quorvalen {

// Unix sockets that only this user's processes may reach: the one-instance socket and the channel to the
// web-page window's process. Plain POSIX, no Qt, so they also work before the application object exists.

/// A folder only this user can write to: $XDG_RUNTIME_DIR when it is a folder of this user's that its group
/// and others may not write to; else a 0700 folder "quorvalen-<uid>" in the system's temporary folder, made
/// when missing; else, when that name is taken by a folder that is someone else's or open to others (or by
/// anything else), a 0700 folder "quorvalen-<uid>-XXXXXX" there: the one an earlier start made, or a new one
/// (`mkdtemp`). A folder that is someone else's, or open to others, could let another user plant or replace
/// a socket there. "" only when no folder can be made at all.
std::string privateRuntimeFolder();

/// Listens on a new socket at path, mode 0600 (close-on-exec). The path must not exist. The descriptor, or
/// -1 with errno set.
int listenOnPrivateSocket(const std::string& path);

/// Connects to the socket at path (close-on-exec, blocking). The descriptor, or -1 with errno set.
int connectToSocket(const std::string& path);

/// Makes the descriptor non-blocking, for serving it from an event loop; false when it cannot be.
bool makeNonBlocking(int fd);

/// The process at the other end of a connected Unix socket, as the kernel recorded it when the connection
/// was made.
struct SocketPeer {
    bool known = false;
    pid_t pid = 0;
    uid_t uid = 0;
};
SocketPeer socketPeer(int fd);

/// True when the other end of the connected socket runs as this process's user.
bool peerIsThisUser(int fd);

}  // namespace quorvalen

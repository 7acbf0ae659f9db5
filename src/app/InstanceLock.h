#pragma once

#include <chrono>
#include <string>

namespace quorvalen {

/// The one-running-instance rule, without Qt (so "/uninstall" works without a display): the instance that
/// holds an advisory lock (`flock`) on "<name>.lock" owns the Unix socket "<name>.socket" beside it, over
/// which later starts ask it to show its window ("show") or to run its Exit command ("exit"). Both live in
/// $XDG_RUNTIME_DIR (else in a 0700 folder of the user's in the system's temporary folder) and are named
/// after a hash of the data folder's path, so a program with its own data folder never meets the user's
/// instance. The kernel drops the lock when its process ends, however it ends, so a socket left behind by a
/// killed instance is recognised as stale and replaced, and only ever by the lock's holder.
///
/// Thread: one thread at a time. Ownership: the lock and the listening socket belong to this object until
/// `takeListener`; both are closed (the lock released) when it goes.
class InstanceLock {
public:
    /// Names the lock and socket for this data folder; nothing is opened yet.
    explicit InstanceLock(const std::string& dataFolder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    /// Takes the lock when no other process holds it, removes a stale socket and listens on a fresh one.
    /// True when this process now owns the instance; false when another holds the lock or the socket
    /// folder is unusable (then `error()` says why).
    bool tryTake();
    bool owned() const { return lockFd_ >= 0; }
    /// The listening socket (close-on-exec); the caller takes it over. -1 when not owned or taken before.
    int takeListener();

    /// The socket's path; "" when no private socket folder could be found or made.
    const std::string& socketPath() const { return socketPath_; }
    const std::string& error() const { return error_; }

private:
    std::string socketPath_;
    std::string lockPath_;
    std::string error_;
    int lockFd_ = -1;
    int listenFd_ = -1;
};

/// Sends one request line ("show" or "exit") to the instance listening at `socketPath` and waits at most
/// `timeout` for its answer: the instance answers once it has handled the request, so after "exit" the
/// other instance has run its Exit command. A socket served by another user is not spoken to. True when
/// the request was delivered (answered, or the instance ended meanwhile); false when nobody listens.
bool sendInstanceRequest(const std::string& socketPath, const char* request,
                         std::chrono::milliseconds timeout);

/// Asks every running instance to run its Exit command, one after another (an instance that got "exit"
/// stops listening), until none answers; at most `maxInstances` rounds.
void closeOtherInstances(const std::string& socketPath, int maxInstances = 16);

}  // namespace quorvalen

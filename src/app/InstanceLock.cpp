/*
 * Lets one process per data folder hold a file lock and listen on a socket, through which other
 * processes can send it requests. The constructor only works out the paths; tryTake() takes the
 * lock first and then opens the socket, so only the lock holder replaces the socket file.
 * sendInstanceRequest and closeOtherInstances are the other end and need just the socket path.
 */
#include "InstanceLock.h"

#include "platform/PrivateSocket.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvalen {

InstanceLock::InstanceLock(const std::string& dataFolder) {
    const std::string folder = privateRuntimeFolder();
    // Both paths stay empty in this case, which makes tryTake() return false.
    if (folder.empty()) {
        error_ = "no private folder for the instance socket";
        return;
    }
    // Hashing gives a short name of fixed length whatever the folder's path, which matters as Unix
    // socket paths have a small size limit. The same path string gives the same name in every
    // process.
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(dataFolder), QCryptographicHash::Sha256).toHex();
    const std::string name = folder + "/quorvalen-" + hash.left(16).toStdString();
    socketPath_ = name + ".socket";
    lockPath_ = name + ".lock";
}

InstanceLock::~InstanceLock() {
    if (listenFd_ >= 0) {
        close(listenFd_);
    }
    // Closing the descriptor releases the lock; the lock file itself stays on disk.
    if (lockFd_ >= 0) {
        close(lockFd_);
    }
}

bool InstanceLock::tryTake() {
    if (lockFd_ >= 0) {
        return true;
    }
    if (socketPath_.empty()) {
        return false;
    }
    // O_CLOEXEC keeps a program started later from inheriting the descriptor and with it the lock.
    // O_NOFOLLOW refuses a symbolic link as the lock file.
    const int fd = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = "cannot open " + lockPath_ + ": " + std::strerror(errno);
        return false;
    }
    // Does not wait: when another process holds the lock this fails at once, and error_ is left as
    // it was.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    // Whoever held the lock before is gone, so a socket file left here is stale.
    unlink(socketPath_.c_str());
    const int listener = listenOnPrivateSocket(socketPath_);
    if (listener < 0) {
        error_ = "cannot listen on " + socketPath_ + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    // Stored only after both steps worked, so a failed attempt leaves nothing open and can be
    // repeated.
    lockFd_ = fd;
    listenFd_ = listener;
    return true;
}

// Hands the descriptor over: the caller must close it, the destructor no longer does, and a second
// call returns -1. The lock stays held.
int InstanceLock::takeListener() {
    const int fd = listenFd_;
    listenFd_ = -1;
    return fd;
}

bool sendInstanceRequest(const std::string& socketPath, const char* request,
                         std::chrono::milliseconds timeout) {
    const int fd = connectToSocket(socketPath);
    if (fd < 0) {
        return false;
    }
    if (!peerIsThisUser(fd)) {
        close(fd);
        return false;
    }
    const std::string line = std::string(request) + "\n";
    // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that would end the
    // process.
    if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        close(fd);
        return false;
    }
    // The answer (or the end of the connection) says the request was handled.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char answer[64];
    for (;;) {
        // Worked out anew in each round, so interruptions and partial answers do not extend the
        // wait: with 30 s given and 12 s gone, poll gets 18000 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        const ssize_t got = recv(fd, answer, sizeof answer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || std::memchr(answer, '\n', static_cast<std::size_t>(got)) != nullptr) {
            break;
        }
    }
    close(fd);
    // Also reached on a timeout or a receive error, so true means the request was sent, not that
    // an answer came.
    return true;
}

void closeOtherInstances(const std::string& socketPath, int maxInstances) {
    // Asks again after each request sent, and stops at the first that cannot be. The bound keeps a
    // peer that goes on accepting requests from holding the loop forever.
    for (int round = 0; round < maxInstances; ++round) {
        if (!sendInstanceRequest(socketPath, "exit", std::chrono::seconds(30))) {
            return;
        }
    }
}

}  // namespace quorvalen

#include "platform/PrivateSocket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorvalen {

namespace {

bool fillAddress(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

std::string privateRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == getuid()) {
        return runtime;
    }
    std::error_code error;
    const std::string folder =
        (std::filesystem::temp_directory_path(error) / ("quorvalen-" + std::to_string(getuid()))).string();
    if (error) {
        return std::string();
    }
    mkdir(folder.c_str(), 0700);
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0) {
        return std::string();
    }
    return folder;
}

namespace {

/// Makes a stream socket and runs `use` on it with the path's address; the descriptor when `use` succeeds
/// (returns 0), else -1 with errno set and the socket closed.
template <typename Use>
int withSocketAt(const std::string& path, const Use& use) {
    sockaddr_un address{};
    if (!fillAddress(path, address)) {
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (use(fd, reinterpret_cast<const sockaddr*>(&address), static_cast<socklen_t>(sizeof address)) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

int listenOnPrivateSocket(const std::string& path) {
    return withSocketAt(path, [&path](int fd, const sockaddr* address, socklen_t length) {
        return bind(fd, address, length) != 0 || chmod(path.c_str(), 0600) != 0 || listen(fd, 16) != 0 ? -1 : 0;
    });
}

int connectToSocket(const std::string& path) {
    return withSocketAt(path, [](int fd, const sockaddr* address, socklen_t length) {
        int result = 0;
        do {
            result = connect(fd, address, length);
        } while (result != 0 && errno == EINTR);
        return result;
    });
}

bool makeNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

SocketPeer socketPeer(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    SocketPeer peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0) {
        peer.known = true;
        peer.pid = credentials.pid;
        peer.uid = credentials.uid;
    }
    return peer;
}

bool peerIsThisUser(int fd) {
    const SocketPeer peer = socketPeer(fd);
    return peer.known && peer.uid == getuid();
}

}  // namespace quorvalen

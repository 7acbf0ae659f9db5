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

/// A folder of this user's that no one else may write to (its group and others may not), so no one else can
/// put or replace a socket in it.
bool isOwnUnwritableFolder(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/// A folder this program made for this user: the user's alone (mode 0700 or less), not a link.
bool isOwnPrivateFolder(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
}

/// A folder "<prefix>XXXXXX" that an earlier start made with `mkdtemp` and that is still private, the first
/// by name; "" when there is none. Every start of this user finds the same one, so they meet at its sockets.
std::string earlierFreshFolder(const std::filesystem::path& temporary, const std::string& prefix) {
    std::error_code error;
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(temporary, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
            (found.empty() || entry.path().string() < found) && isOwnPrivateFolder(entry.path().string())) {
            found = entry.path().string();
        }
    }
    return found;
}

}  // namespace

std::string privateRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &info) == 0 && isOwnUnwritableFolder(info)) {
        return runtime;
    }
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) {
        return std::string();
    }
    const std::string name = "quorvalen-" + std::to_string(getuid());
    const std::string folder = (temporary / name).string();
    mkdir(folder.c_str(), 0700);
    if (isOwnPrivateFolder(folder)) {
        return folder;
    }
    // The usual name is taken (another user may have made it first, or it is open to others): a fresh
    // folder of this user's own, which no one else can have made, instead of no folder at all.
    const std::string prefix = name + "-";
    if (std::string earlier = earlierFreshFolder(temporary, prefix); !earlier.empty()) {
        return earlier;
    }
    std::string fresh = (temporary / (prefix + "XXXXXX")).string();
    return mkdtemp(fresh.data()) != nullptr && isOwnPrivateFolder(fresh) ? fresh : std::string();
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

#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

/// A UDP socket on a loopback address (127.0.0.x, port chosen by the kernel) that plays the far end of a
/// video call, or catches the engine's syslog lines: it sends datagrams and reads what arrives, each read
/// bounded in time.
class VideoPeerSocket {
public:
    using Bytes = std::vector<uint8_t>;

    explicit VideoPeerSocket(const char* address = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        address_.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &address_.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
        socklen_t length = sizeof address_;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &length);
        const int bytes = 1 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
    ~VideoPeerSocket() { ::close(fd_); }
    VideoPeerSocket(const VideoPeerSocket&) = delete;
    VideoPeerSocket& operator=(const VideoPeerSocket&) = delete;

    const sockaddr_in& address() const { return address_; }
    int port() const { return ntohs(address_.sin_port); }
    std::string portText() const { return std::to_string(port()); }

    void sendTo(const sockaddr_in& to, const uint8_t* bytes, size_t length) const {
        ::sendto(fd_, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    void sendTo(const sockaddr_in& to, const Bytes& bytes) const { sendTo(to, bytes.data(), bytes.size()); }

    /// The next datagram within the limit; empty when none came.
    Bytes read(std::chrono::milliseconds limit) const {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(limit.count())) <= 0) {
            return {};
        }
        Bytes bytes(65536);
        const ssize_t n = ::recv(fd_, bytes.data(), bytes.size(), 0);
        bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return bytes;
    }

    /// Everything waiting now, as text (syslog lines).
    std::vector<std::string> drainText() const {
        std::vector<std::string> lines;
        for (Bytes bytes = read(std::chrono::milliseconds(0)); !bytes.empty();
             bytes = read(std::chrono::milliseconds(0))) {
            lines.emplace_back(bytes.begin(), bytes.end());
        }
        return lines;
    }

private:
    int fd_ = -1;
    sockaddr_in address_{};
};

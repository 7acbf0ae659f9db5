/*
 * Gives tests a UDP endpoint on loopback that either runs a script on its own thread or is driven
 * by hand through receive and sendTo. The thread records each request and then sends the script's
 * replies, through the main socket or through a second one with another port. Both ways of reading
 * use the same socket, so a test that calls receive while serving would compete with the thread
 * for datagrams.
 */
#include "UdpTestPeer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads back. A null
// port means the caller does not need it.
int boundLoopbackSocket(int* port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (port != nullptr) {
        *port = ntohs(address.sin_port);
    }
    return fd;
}

}  // namespace

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

UdpTestPeer::UdpTestPeer() {
    fd_ = boundLoopbackSocket(&port_);
    otherFd_ = boundLoopbackSocket(nullptr);
}

UdpTestPeer::~UdpTestPeer() {
    stop_ = true;
    if (thread_.joinable()) {
        // Join before closing: the thread still uses both descriptors. It notices stop_ after at
        // most one 50 ms wait, plus any replies in progress.
        thread_.join();
    }
    close(fd_);
    close(otherFd_);
}

sockaddr_in UdpTestPeer::address() const {
    return loopback(port_);
}

void UdpTestPeer::serve(Script script) {
    thread_ = std::thread([this, script] {
        while (!stop_) {
            sockaddr_in from{};
            std::string request = receive(50, &from);
            if (request.empty()) {
                continue;
            }
            {
                std::lock_guard<std::mutex> hold(mutex_);
                // Recorded before the replies go out, so a test that has its answer finds the
                // request in requests(). The lock is released before the script runs.
                requests_.push_back(request);
            }
            for (const Reply& reply : script(request, from)) {
                sendto(reply.fromOtherPort ? otherFd_ : fd_, reply.bytes.data(), reply.bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&from), sizeof from);
            }
        }
    });
}

// A timeout, an error and an empty datagram all give an empty string; on a timeout from is left
// untouched.
std::string UdpTestPeer::receive(int timeoutMs, sockaddr_in* from) {
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, timeoutMs) <= 0) {
        return {};
    }
    char buffer[65536];
    sockaddr_in source{};
    socklen_t length = sizeof source;
    ssize_t got = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&source), &length);
    if (from != nullptr) {
        *from = source;
    }
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

void UdpTestPeer::sendTo(const std::string& bytes, const sockaddr_in& destination) {
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&destination),
           sizeof destination);
}

std::vector<std::string> UdpTestPeer::requests() {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
}

/*
 * Plays a UDP peer on a loopback address with two sockets, the second one only for replies from
 * another port. A thread started by serve loops over receive, records each datagram under the
 * mutex and sends back what the script returns; listen is the same loop with a script that returns
 * nothing. Tests read the record through requests or poll it with waitForRequestHolding.
 */
#include "UdpTestPeer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int boundLoopbackSocket(const char* bindAddress, int* port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back.
    sockaddr_in address = loopback(0, bindAddress);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (port != nullptr) {
        *port = ntohs(address.sin_port);
    }
    return fd;
}

}  // namespace

sockaddr_in loopback(int port, const char* address) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &endpoint.sin_addr);
    return endpoint;
}

UdpTestPeer::UdpTestPeer(const char* bindAddress) {
    fd_ = boundLoopbackSocket(bindAddress, &port_);
    otherFd_ = boundLoopbackSocket(bindAddress, nullptr);
    bound_ = loopback(port_, bindAddress);
}

UdpTestPeer::~UdpTestPeer() {
    // The order matters: the flag ends the loop, the join waits for it, and only then are the
    // sockets it uses closed.
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    close(fd_);
    close(otherFd_);
}

sockaddr_in UdpTestPeer::address() const {
    return bound_;
}

void UdpTestPeer::serve(Script script) {
    // Call serve or listen once per peer: assigning to a std::thread that is still joinable
    // terminates the program.
    thread_ = std::thread([this, script] {
        while (!stop_) {
            sockaddr_in from{};
            // The 50 ms limit lets the loop look at stop_ regularly. An empty result is a time-out
            // or an empty datagram, and neither is recorded.
            std::string request = receive(50, &from);
            if (request.empty()) {
                continue;
            }
            {
                // Recorded before the reply goes out, so a client that has its answer finds its
                // request here. The lock is released before the script runs, so the script may
                // call requests().
                std::lock_guard<std::mutex> hold(mutex_);
                requests_.push_back(request);
            }
            for (const Reply& reply : script(request, from)) {
                sendto(reply.fromOtherPort ? otherFd_ : fd_, reply.bytes.data(), reply.bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&from), sizeof from);
            }
        }
    });
}

std::string UdpTestPeer::receive(int timeoutMs, sockaddr_in* from) {
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, timeoutMs) <= 0) {
        return {};
    }
    // Larger than the biggest UDP payload over IPv4, 65507 bytes, so no datagram is cut short.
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

void UdpTestPeer::listen() {
    serve([](const std::string&, const sockaddr_in&) { return std::vector<Reply>{}; });
}

bool UdpTestPeer::waitForRequestHolding(const std::string& text, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        for (const std::string& request : requests()) {
            if (request.find(text) != std::string::npos) {
                return true;
            }
        }
        // Checked after the search, so even a bound of zero looks once.
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

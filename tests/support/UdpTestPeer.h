#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <vector>

/// A datagram socket on a loopback address for tests (127.0.0.1 unless given, so that scripted peers can
/// stand on 127.0.0.6 and up): a listener that collects what arrives, or a scripted server that answers
/// each datagram with what its script returns (from its own port, or from a second port to play a
/// spoofer).
class UdpTestPeer {
public:
    struct Reply {
        std::string bytes;
        bool fromOtherPort = false;
    };
    using Script = std::function<std::vector<Reply>(const std::string& request, const sockaddr_in& from)>;

    explicit UdpTestPeer(const char* bindAddress = "127.0.0.1");
    ~UdpTestPeer();
    UdpTestPeer(const UdpTestPeer&) = delete;
    UdpTestPeer& operator=(const UdpTestPeer&) = delete;

    int port() const { return port_; }
    /// The bound address and port.
    sockaddr_in address() const;

    /// Answers every datagram on a thread of its own until the peer goes.
    void serve(Script script);
    /// Collects every datagram on a thread of its own, answering none (a log host, a silent peer).
    void listen();
    /// Waits up to the time-out for one datagram (not while serving); "" on time-out.
    std::string receive(int timeoutMs, sockaddr_in* from = nullptr);
    /// Sends bytes from this peer's port.
    void sendTo(const std::string& bytes, const sockaddr_in& destination);
    /// Datagrams the script has seen so far.
    std::vector<std::string> requests();
    /// Waits (bounded) until a datagram holding text has been seen; whether one was.
    bool waitForRequestHolding(const std::string& text, std::chrono::milliseconds bound);

private:
    int fd_ = -1;
    int otherFd_ = -1;
    int port_ = 0;
    sockaddr_in bound_{};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

/// 127.0.0.1 (or the given dotted quad) with the given port.
sockaddr_in loopback(int port, const char* address = "127.0.0.1");

#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <netinet/in.h>
#include <string>
#include <vector>

/// What the stand-in is told on its command line.
struct RelayStandinOptions {
    std::string listenAddress = "127.0.0.1";
    /// 0: a port the system chooses, which the listening line names.
    int port = -1;
    /// Answers wait this long before they leave.
    int delayMs = 0;
    /// Every answer is sent twice.
    bool duplicate = false;
    /// The first this many requests get no answer.
    int dropFirst = 0;
    /// Answers leave from a second socket (another port), as a spoofer's would.
    bool spoof = false;
    /// Answers are never scrambled (otherwise they are scrambled when the request was).
    bool plain = false;
    /// Binding answers carry no CHANGED-ADDRESS.
    bool noChangedAddress = false;
};

/// A stand-in for the service's relay servers: answers Binding Requests with MAPPED- and CHANGED-ADDRESS,
/// answers allocation requests with a fresh relayed port, and forwards datagrams between that port and
/// the requesting socket, latching on to the last peer that sent to the port. One thread, one poll loop.
class RelayStandin {
public:
    explicit RelayStandin(const RelayStandinOptions& options);
    ~RelayStandin();

    /// Binds the listening socket; false with a message on standard error when it cannot.
    bool Open();
    /// Serves until the process is stopped.
    void Run();

private:
    struct Allocation {
        int fd = -1;
        sockaddr_in relayed{};
        sockaddr_in client{};
        sockaddr_in peer{};
        bool hasPeer = false;
    };
    struct Outgoing {
        uint64_t due = 0;
        int fd = -1;
        sockaddr_in destination{};
        std::string bytes;
    };

    void onRequest();
    void onRelayDatagram(Allocation& allocation);
    Allocation* allocationFor(const sockaddr_in& client);
    void answer(const std::string& bytes, const sockaddr_in& destination);
    void flushDue();
    int pollTimeoutMs() const;

    RelayStandinOptions options_;
    int fd_ = -1;
    int spoofFd_ = -1;
    sockaddr_in local_{};
    int requests_ = 0;
    std::map<std::string, Allocation> allocations_;
    std::deque<Outgoing> queue_;
};

/*
 * Answers STUN binding and allocation requests over UDP and relays datagrams for the clients that
 * got an allocation. Run polls the listening socket together with one socket per allocation. A
 * request becomes a reply in queue_, which flushDue sends once its delay has passed, while relayed
 * datagrams are forwarded at once without the queue. Open has to succeed before Run, because it
 * sets fd_ and local_, and the relay sockets take their address from local_.
 */
#include "RelayStandin.h"

#include "base/ZTime.h"
#include "net/InetAddress.h"
#include "net/STUNMessage.h"
#include "net/Scrambler.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Returns a descriptor the caller must close, or -1. getsockname fills in the port the system
// chose when address asks for port 0.
int boundSocket(const sockaddr_in& address, sockaddr_in* bound) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    socklen_t length = sizeof *bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(bound), &length);
    return fd;
}

// The port is part of the key, so two sockets on one host count as two clients with an allocation
// each.
std::string endpointKey(const sockaddr_in& address) {
    return inetaddress::Format(address) + ":" + std::to_string(inetaddress::PortOf(address));
}

void sendBytes(int fd, const std::string& bytes, const sockaddr_in& destination) {
    sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&destination),
           sizeof destination);
}

}  // namespace

RelayStandin::RelayStandin(const RelayStandinOptions& options) : options_(options) {}

// Allocation holds a bare descriptor and has no destructor, so copying it into the map closes
// nothing and its socket has to be closed here.
RelayStandin::~RelayStandin() {
    for (auto& [key, allocation] : allocations_) {
        close(allocation.fd);
    }
    if (spoofFd_ >= 0) {
        close(spoofFd_);
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool RelayStandin::Open() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(options_.port));
    if (inet_pton(AF_INET, options_.listenAddress.c_str(), &address.sin_addr) != 1) {
        std::fprintf(stderr, "relay-standin: bad listen address %s\n", options_.listenAddress.c_str());
        return false;
    }
    fd_ = boundSocket(address, &local_);
    if (fd_ < 0) {
        std::fprintf(stderr, "relay-standin: cannot bind %s:%d: %s\n", options_.listenAddress.c_str(),
                     options_.port, std::strerror(errno));
        return false;
    }
    if (options_.spoof) {
        // Port 0 gives the second socket a port of its own on the same address; binding the
        // listening port again would fail.
        address.sin_port = 0;
        sockaddr_in spoofLocal{};
        spoofFd_ = boundSocket(address, &spoofLocal);
        if (spoofFd_ < 0) {
            return false;
        }
    }
    std::printf("relay-standin listening on %s:%d\n", inetaddress::Format(local_).c_str(),
                inetaddress::PortOf(local_));
    std::fflush(stdout);
    return true;
}

// A client that repeats its request gets the allocation it already has, and so the same relayed
// port. Null means that no socket could be bound. The pointer stays valid because std::map does
// not move its elements and none is erased while serving.
RelayStandin::Allocation* RelayStandin::allocationFor(const sockaddr_in& client) {
    std::string key = endpointKey(client);
    auto found = allocations_.find(key);
    if (found != allocations_.end()) {
        return &found->second;
    }
    sockaddr_in address = local_;
    address.sin_port = 0;
    Allocation allocation;
    allocation.fd = boundSocket(address, &allocation.relayed);
    if (allocation.fd < 0) {
        return nullptr;
    }
    allocation.client = client;
    return &allocations_.emplace(key, allocation).first->second;
}

// Queues the reply instead of sending it, so a delay does not hold up the poll loop. With delayMs
// 250 it is due 250000 microseconds from now. The delay is the same for every reply, which keeps
// the queue in order of due time; both copies of a duplicated reply share one due time.
void RelayStandin::answer(const std::string& bytes, const sockaddr_in& destination) {
    uint64_t due = ZTime::Microseconds() + static_cast<uint64_t>(options_.delayMs) * 1000;
    int from = options_.spoof ? spoofFd_ : fd_;
    int copies = options_.duplicate ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
        queue_.push_back(Outgoing{due, from, destination, bytes});
    }
}

void RelayStandin::onRequest() {
    char buffer[1500];
    sockaddr_in client{};
    socklen_t clientLength = sizeof client;
    ssize_t got =
        recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&client), &clientLength);
    if (got < STUNMessage::kHeaderLength) {
        return;
    }
    STUNMessage request(ZString(buffer, static_cast<int>(got)));
    // Noted before the data is unscrambled, so that the reply can go back in the form the request
    // came in.
    bool scrambled = IsScrambled(request.data, request.length);
    UnscrambleDatagram(request.data, request.length);
    uint16_t type = request.GetType();
    if (type != STUNMessage::kBindingRequest && type != STUNMessage::kAllocateRequest) {
        return;
    }
    // Counted after the type check, so other datagrams do not use up the drops. With dropFirst 2,
    // requests 1 and 2 go unanswered and the third gets a reply; a client's retransmissions count
    // as requests too.
    if (++requests_ <= options_.dropFirst) {
        return;
    }

    std::unique_ptr<STUNMessage> reply;
    if (type == STUNMessage::kBindingRequest) {
        reply = std::make_unique<STUNMessage>(STUNMessage::kBindingResponse);
        reply->AddAddressAttribute(STUNMessage::kMappedAddress, client);
        reply->AddAddressAttribute(STUNMessage::kSourceAddress, local_);
        if (!options_.noChangedAddress) {
            sockaddr_in changed = local_;
            changed.sin_port = htons(static_cast<uint16_t>(inetaddress::PortOf(local_) + 1));
            reply->AddAddressAttribute(STUNMessage::kChangedAddress, changed);
        }
    } else {
        ZString user(64);
        ZString password(64);
        // A request without a username never reaches allocationFor, so it opens no socket; it gets
        // the same error response as a failed allocation.
        Allocation* allocation = request.GetUsername(&user) ? allocationFor(client) : nullptr;
        if (allocation == nullptr) {
            reply = std::make_unique<STUNMessage>(STUNMessage::kBindingErrorResponse);
        } else {
            reply = std::make_unique<STUNMessage>(STUNMessage::kAllocateResponse);
            reply->AddAddressAttribute(STUNMessage::kMappedAddress, allocation->relayed);
            reply->AddAddressAttribute(STUNMessage::kSourceAddress, local_);
        }
    }
    // The client matches a reply to its request by this id. It has to be in place before
    // scrambling, which works on the finished message.
    reply->CopyTransactionId(request);
    if (scrambled && !options_.plain) {
        ScrambleDatagram(reply->data, reply->length);
    }
    answer(std::string(reply->data, static_cast<size_t>(reply->length)), client);
}

// The source decides the direction: what comes from the client goes to the peer, and what comes
// from elsewhere goes to the client and makes its sender the new peer. Datagrams from the client
// are dropped until a first peer has sent something.
void RelayStandin::onRelayDatagram(Allocation& allocation) {
    char buffer[65536];
    sockaddr_in source{};
    socklen_t sourceLength = sizeof source;
    ssize_t got = recvfrom(allocation.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&source),
                           &sourceLength);
    if (got < 0) {
        return;
    }
    std::string bytes(buffer, static_cast<size_t>(got));
    if (inetaddress::SameEndpoint(source, allocation.client)) {
        if (allocation.hasPeer) {
            sendBytes(allocation.fd, bytes, allocation.peer);
        }
        return;
    }
    allocation.peer = source;
    allocation.hasPeer = true;
    sendBytes(allocation.fd, bytes, allocation.client);
}

void RelayStandin::flushDue() {
    uint64_t now = ZTime::Microseconds();
    while (!queue_.empty() && queue_.front().due <= now) {
        // A reference into the queue, so the send has to come before pop_front.
        const Outgoing& next = queue_.front();
        sendBytes(next.fd, next.bytes, next.destination);
        queue_.pop_front();
    }
}

int RelayStandin::pollTimeoutMs() const {
    if (queue_.empty()) {
        return 1000;
    }
    uint64_t now = ZTime::Microseconds();
    uint64_t due = queue_.front().due;
    // Rounds up to whole milliseconds: 1500 microseconds left give 2 ms. Rounding down would wake
    // the loop early and let it spin with a timeout of 0 until the reply is due.
    return due <= now ? 0 : static_cast<int>((due - now + 999) / 1000);
}

void RelayStandin::Run() {
    for (;;) {
        // Built anew each round, since onRequest can add allocations. owners runs parallel to fds,
        // and its null entry marks the listening socket.
        std::vector<pollfd> fds;
        std::vector<Allocation*> owners;
        fds.push_back(pollfd{fd_, POLLIN, 0});
        owners.push_back(nullptr);
        for (auto& [key, allocation] : allocations_) {
            fds.push_back(pollfd{allocation.fd, POLLIN, 0});
            owners.push_back(&allocation);
        }
        int ready = poll(fds.data(), fds.size(), pollTimeoutMs());
        // An interrupted poll is no error: ready is -1 then, so the loop below is skipped and due
        // replies are still sent.
        if (ready < 0 && errno != EINTR) {
            return;
        }
        for (size_t i = 0; ready > 0 && i < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) == 0) {
                continue;
            }
            if (owners[i] == nullptr) {
                onRequest();
            } else {
                onRelayDatagram(*owners[i]);
            }
        }
        flushDue();
    }
}

/*
 * Relays datagrams between a client and a target over two UDP sockets, with one worker thread that
 * receives, applies the faults and sends. Each datagram goes through pass, which drops it, parks
 * it in its direction's single held slot or queues it with a due time; flushDue then sends
 * whatever is due. The mutex guards settings, counts and queues against the calling threads, while
 * the blackout and stop flags are atomics.
 */
#include "LossyUdpProxy.h"

#include "UdpTestPeer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Added to a held datagram's due time. Without this limit the last datagram of a direction would
// wait for ever for a successor.
constexpr std::chrono::milliseconds kMaxHold{50};

int boundSocket(const char* address, sockaddr_in* bound) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in endpoint = loopback(0, address);
    bind(fd, reinterpret_cast<sockaddr*>(&endpoint), sizeof endpoint);
    socklen_t length = sizeof endpoint;
    // Reads back the address really bound, including the port the system chose, which front() and
    // back() hand out.
    getsockname(fd, reinterpret_cast<sockaddr*>(&endpoint), &length);
    *bound = endpoint;
    return fd;
}

}  // namespace

LossyUdpProxy::LossyUdpProxy(const char* address, const sockaddr_in& target, uint32_t seed,
                             const Faults& faults)
    : target_(target), faults_(faults), random_(seed) {
    frontFd_ = boundSocket(address, &front_);
    backFd_ = boundSocket(address, &back_);
    // Started last, because the worker reads both descriptors without the lock.
    thread_ = std::thread([this] { run(); });
}

LossyUdpProxy::~LossyUdpProxy() {
    stop_ = true;
    // Joined before the sockets close, so the worker never polls a closed descriptor. Datagrams
    // still queued or held at this point are not sent.
    thread_.join();
    close(frontFd_);
    close(backFd_);
}

void LossyUdpProxy::SetFaults(const Faults& faults) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_ = faults;
}

void LossyUdpProxy::SetTarget(const sockaddr_in& target) {
    std::lock_guard<std::mutex> lock(mutex_);
    target_ = target;
}

void LossyUdpProxy::KeepRtp(size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    keepRtp_ = count;
    keptRtp_.clear();
}

std::vector<std::string> LossyUdpProxy::KeptRtp() {
    std::lock_guard<std::mutex> lock(mutex_);
    return keptRtp_;
}

LossyUdpProxy::Counts LossyUdpProxy::counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

void LossyUdpProxy::run() {
    while (!stop_) {
        pollfd entries[2] = {{frontFd_, POLLIN, 0}, {backFd_, POLLIN, 0}};
        // The 2 ms limit lets flushDue run without traffic, so it also bounds how late a due
        // datagram leaves and how long the destructor waits for an idle worker.
        poll(entries, 2, 2);
        for (int i = 0; i < 2; ++i) {
            if ((entries[i].revents & POLLIN) == 0) {
                continue;
            }
            char buffer[65536];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t got = recvfrom(entries[i].fd, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &length);
            // An empty datagram gives 0 and is skipped too, so countDrop can rely on a first byte.
            if (got <= 0) {
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (i == 0) {
                client_ = from;
                haveClient_ = true;
                pass(std::string(buffer, static_cast<size_t>(got)), true);
            } else if (haveClient_ && from.sin_addr.s_addr == target_.sin_addr.s_addr &&
                       from.sin_port == target_.sin_port) {
                pass(std::string(buffer, static_cast<size_t>(got)), false);
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        flushDue();
    }
}

void LossyUdpProxy::countDrop(const std::string& bytes) {
    // The cast matters where char is signed: 0x80 must shift to 0x8, not to a negative number.
    const int kind = static_cast<uint8_t>(bytes[0]) >> 4;
    if (kind == 0x0 || kind == 0x3) {
        ++counts_.stunDropped;
    } else if (kind == 0x8 || kind == 0x4) {
        ++counts_.rtpDropped;
    } else {
        ++counts_.otherDropped;
    }
}

void LossyUdpProxy::pass(const std::string& bytes, bool towardsTarget) {
    const int fd = towardsTarget ? backFd_ : frontFd_;
    const sockaddr_in to = towardsTarget ? target_ : client_;
    const int direction = towardsTarget ? 0 : 1;
    const int kind = bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]) >> 4;
    if (towardsTarget && keptRtp_.size() < keepRtp_ && (kind == 0x8 || kind == 0x4)) {
        keptRtp_.push_back(bytes);
    }
    // Returns before any draw, so blacked-out datagrams do not advance the random sequence.
    // Datagrams queued earlier still go out.
    if (blackout_.load()) {
        countDrop(bytes);
        return;
    }
    const bool suffers = towardsTarget || !faults_.towardsTargetOnly;
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // Every datagram draws the same three numbers, so one fault's setting does not shift another's choices.
    const double dropDraw = chance(random_);
    const double duplicateDraw = chance(random_);
    const double reorderDraw = chance(random_);
    if (suffers && dropDraw < faults_.drop) {
        countDrop(bytes);
        return;
    }
    const auto due =
        std::chrono::steady_clock::now() + (suffers ? faults_.delay : std::chrono::milliseconds(0));
    // With the slot taken, a datagram drawn for reordering goes on normally and frees the held
    // one. A held datagram is never duplicated, and counts as forwarded only on release.
    if (suffers && reorderDraw < faults_.reorder && !holding_[direction]) {
        held_[direction] = {due + kMaxHold, fd, to, bytes};
        holding_[direction] = true;
        ++counts_.reordered;
        return;
    }
    pending_.push_back({due, fd, to, bytes});
    ++counts_.forwarded;
    if (suffers && duplicateDraw < faults_.duplicate) {
        pending_.push_back({due, fd, to, bytes});
        ++counts_.duplicated;
    }
    if (holding_[direction]) {
        // The held datagram takes the new one's due time and is queued after it: with 1 held and 2
        // arriving, the queue gets 2, 1, or 2, 2, 1 if 2 is duplicated.
        held_[direction].due = due;
        release(direction);
    }
}

void LossyUdpProxy::release(int direction) {
    pending_.push_back(held_[direction]);
    ++counts_.forwarded;
    holding_[direction] = false;
}

void LossyUdpProxy::flushDue() {
    const auto now = std::chrono::steady_clock::now();
    for (int direction = 0; direction < 2; ++direction) {
        if (holding_[direction] && held_[direction].due <= now) {
            release(direction);
        }
    }
    // Being stable, the partition sends due datagrams in queue order, which keeps the swap made in
    // pass.
    auto keep = std::stable_partition(pending_.begin(), pending_.end(),
                                      [&](const Pending& pending) { return pending.due > now; });
    for (auto it = keep; it != pending_.end(); ++it) {
        sendto(it->fd, it->bytes.data(), it->bytes.size(), 0, reinterpret_cast<const sockaddr*>(&it->to),
               sizeof it->to);
    }
    pending_.erase(keep, pending_.end());
}

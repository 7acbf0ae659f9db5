#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

/// A UDP proxy for one client and one target, with seeded faults: it forwards what the client sends to its
/// front socket to the target from its back socket, and what the target sends back to the back socket to
/// the client (the last address the front socket heard from). On the way it may drop, delay, duplicate
/// or reorder datagrams, and drops everything during a blackout; what it drops it counts by kind: STUN
/// (first byte 0x0_ or 0x3_, plain or scrambled) and RTP (0x8_ or 0x4_, plain or encrypted).
///
/// The same seed gives the same choices for the same datagrams in the same order. Threads: one thread of
/// its own forwards; the settings and counts may be used from any thread.
class LossyUdpProxy {
public:
    struct Faults {
        double drop = 0;       ///< chance a datagram is dropped
        double duplicate = 0;  ///< chance it is sent twice
        double reorder = 0;  ///< chance it is held back behind the next one of its direction (50 ms at most)
        std::chrono::milliseconds delay{0};
        /// Only datagrams of this direction suffer (both when neither is set).
        bool towardsTargetOnly = false;
    };
    struct Counts {
        int forwarded = 0;
        int stunDropped = 0;
        int rtpDropped = 0;
        int otherDropped = 0;
        int duplicated = 0;
        int reordered = 0;
    };

    /// Front and back sockets on the given loopback address; the target is where the client's datagrams
    /// go.
    LossyUdpProxy(const char* address, const sockaddr_in& target, uint32_t seed, const Faults& faults);
    ~LossyUdpProxy();
    LossyUdpProxy(const LossyUdpProxy&) = delete;
    LossyUdpProxy& operator=(const LossyUdpProxy&) = delete;

    /// Where the client sends to (the address the target's announcement is rewritten to).
    sockaddr_in front() const { return front_; }
    /// Where the target sees the client's datagrams come from.
    sockaddr_in back() const { return back_; }

    void SetFaults(const Faults& faults);
    /// Points the proxy at another target (the next call's socket).
    void SetTarget(const sockaddr_in& target);
    /// While on, every datagram either way is dropped (and counted).
    void SetBlackout(bool on) { blackout_.store(on); }
    Counts counts();
    /// From now on keeps copies of the next `count` RTP datagrams towards the target as they arrive
    /// (before any fault), for a look at what crossed the wire.
    void KeepRtp(size_t count);
    std::vector<std::string> KeptRtp();

private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        int fd;
        sockaddr_in to;
        std::string bytes;
    };
    void run();
    void pass(const std::string& bytes, bool towardsTarget);
    void countDrop(const std::string& bytes);
    void flushDue();
    void release(int direction);

    int frontFd_ = -1;
    int backFd_ = -1;
    sockaddr_in front_{};
    sockaddr_in back_{};
    sockaddr_in target_{};
    sockaddr_in client_{};
    bool haveClient_ = false;
    std::mutex mutex_;
    Faults faults_;
    Counts counts_;
    std::mt19937 random_;
    std::atomic<bool> blackout_{false};
    std::vector<Pending> pending_;
    size_t keepRtp_ = 0;
    std::vector<std::string> keptRtp_;
    /// The datagram held back per direction (0 towards the target), sent behind the next one or when its
    /// hold ends.
    bool holding_[2] = {false, false};
    Pending held_[2];
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

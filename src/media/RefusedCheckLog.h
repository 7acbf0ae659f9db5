#pragma once

#include <array>
#include <cstdint>

/// Decides which refused connectivity checks of a media socket get their log lines. Anyone may send checks
/// to the socket, and every logged line is a datagram to the log host, so a stranger's flood must not
/// become a flood of lines: per source address the first `kBurst` refused checks are logged, then one
/// every `kInterval`, which also reports how many were left out since; all addresses together log at most
/// `kPerInterval` refused checks per interval. Up to `kSources` addresses are remembered (the one refused
/// longest ago is forgotten first).
///
/// Thread: no lock; one receive thread owns it. Times are the engine clock's microseconds.
class RefusedCheckLog {
public:
    static constexpr int kBurst = 5;
    static constexpr uint64_t kInterval = 1000000;
    static constexpr int kPerInterval = 20;
    static constexpr int kSources = 32;

    struct Verdict {
        /// Whether this check's lines are written.
        bool log = false;
        /// When logged: refused checks from the address that were not logged before this one.
        int64_t skipped = 0;
    };

    /// A check from the address (IPv4, network order) was refused now.
    Verdict Refused(uint32_t address, uint64_t now);

private:
    struct Source {
        uint32_t address = 0;
        bool used = false;
        int logged = 0;
        uint64_t lastLogged = 0;
        uint64_t lastSeen = 0;
        int64_t skipped = 0;
    };

    Source& sourceOf(uint32_t address, uint64_t now);
    /// Takes one line of the shared budget, when there is one left in this interval.
    bool takeBudget(uint64_t now);

    std::array<Source, kSources> sources_{};
    uint64_t intervalStart_ = 0;
    bool intervalStarted_ = false;
    int loggedInInterval_ = 0;
};

#pragma once

#include "VandrelCheckLedger.h"

#include <array>
#include <cstdint>
#include <map>
#include <netinet/in.h>
#include <string>

class VandrelCandidate;

/// What the audio threads of one call share about the peer: the peer audio candidate elected for sending
/// (`current_candidate`), the checks sent on the audio socket, the addresses that passed a check in this
/// call (the only ones audio is taken from), and the counters the periodic availability line reports and
/// clears.
///
/// Ownership: a member of the session; the elected candidate belongs to the session's candidate tables.
/// Thread: no lock of its own; every use holds the session mutex.
class VandrelAudioLink {
public:
    /// Verified addresses kept (the oldest is forgotten first), as many as a peer may name candidates.
    static constexpr int kVerifiedEndpoints = 50;

    VandrelCandidate* current_candidate = nullptr;
    VandrelCheckLedger checks;

    // The counters of the availability line. A peer decides how fast some grow (the packet loss jumps by
    // up to 65,534 per datagram), so they are 64-bit and grow only through `AddSaturating`.
    int64_t ping_sent = 0;
    int64_t ping_received = 0;
    int64_t pong_received = 0;
    int64_t voice_sent = 0;
    int64_t voice_received = 0;
    int64_t voice_packet_loss = 0;
    int64_t xrecoder_write_time = 0;
    int originate_socket_index = 0;
    /// Answers per source ("address:port") since the last availability line.
    std::map<std::string, int64_t> pong_stat;

    /// The address and port passed a check (a check from the peer with the right pair, or an answer to one
    /// of ours).
    void Verify(const sockaddr_in& endpoint);
    bool IsVerified(const sockaddr_in& endpoint) const;

    /// Counts one answer from the source in `pong_stat`.
    void CountPong(const char* address, const char* port);
    /// `pong_stat` as "key=count" items in key order, separated by ", ".
    std::string FormatPongStats() const;
    /// Clears the counters and `pong_stat` (after the availability line).
    void ClearCounters();
    /// Forgets the peer: no elected candidate, no checks, no verified address, counters cleared.
    void Forget();

private:
    std::array<sockaddr_in, kVerifiedEndpoints> verified_{};
    int verifiedCount_ = 0;
    int nextVerified_ = 0;
};

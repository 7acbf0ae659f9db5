#pragma once

#include "base/ZString.h"

#include <array>
#include <cstdint>
#include <netinet/in.h>

class STUNMessage;
class VandrelCandidate;

/// What the two video threads of one call share about the peer: the peer video candidate elected for
/// sending (`current_video_candidate`), the address the peer's video was verified to come from
/// (`his_video_address`, `his_video_port`), the stream's SSRC, and the connectivity checks sent on the
/// video socket, kept so that an answer counts only when it repeats a check's transaction id and comes
/// from the address that check went to.
///
/// Ownership: a member of the session; the elected candidate belongs to the session's candidate tables.
/// Thread: no lock of its own; every use holds the session mutex (the send thread, the receive thread and
/// the thread that elects).
class VandrelVideoLink {
public:
    /// Checks remembered (the oldest is forgotten first): one a second per peer video candidate, so this
    /// covers several seconds of the 50 candidates a peer may name.
    static constexpr int kRememberedChecks = 128;

    VandrelCandidate* current_video_candidate = nullptr;
    ZString his_video_address;
    ZString his_video_port;
    uint32_t video_ssrc = 0;

    /// Forgets the peer: no elected candidate, no verified address, SSRC 0, no checks.
    void Forget();
    /// Remembers a check sent to destination for candidate.
    void RecordCheck(const STUNMessage& check, const sockaddr_in& destination, VandrelCandidate* candidate);
    /// The candidate whose check the answer repeats, when it came from that check's destination; the check
    /// is then forgotten (an answer counts once). Null for anything else.
    VandrelCandidate* MatchAnswer(const STUNMessage& answer, const sockaddr_in& from);

private:
    struct Check {
        uint8_t transaction[16] = {};
        sockaddr_in destination{};
        VandrelCandidate* candidate = nullptr;
    };
    std::array<Check, kRememberedChecks> checks_{};
    int next_ = 0;
};

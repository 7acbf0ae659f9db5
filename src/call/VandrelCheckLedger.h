#pragma once

#include "base/ZString.h"

#include <array>
#include <cstdint>
#include <netinet/in.h>
#include <string>

class STUNMessage;
class VandrelCandidate;

/// The connectivity checks one socket of a call has sent in the last seconds: each check's transaction id,
/// the user name pair it carried, where it went and the peer candidate it was for. An answer counts only
/// when it repeats the id of a remembered check and comes from the address and port that check went to;
/// anything else is a stranger's datagram and must change nothing.
///
/// Thread: no lock of its own; the owning session's mutex guards it.
class VandrelCheckLedger {
public:
    /// Checks remembered (the oldest is forgotten first): one a second per peer candidate, so this covers
    /// several seconds of the 50 candidates a peer may name.
    static constexpr int kRemembered = 256;
    /// How long an answer may take (microseconds): later ones no longer count.
    static constexpr uint64_t kAnswerWindow = 10000000;

    /// The 16 bytes of the message's transaction id; false for a message shorter than its header.
    static bool TransactionOf(const STUNMessage& message, uint8_t out[16]);

    /// Remembers a check (before any scrambling: the id is read from the clear message).
    void Record(const STUNMessage& check, const ZString& username, const sockaddr_in& destination,
                VandrelCandidate* candidate, uint64_t now);

    /// Forgets every check: no answer matches until the next one is recorded.
    void Clear();
    /// The candidate whose check the answer repeats, from that check's destination and within the window,
    /// with the user name pair that check carried; the check is then forgotten, so an answer counts once.
    /// Null for anything else.
    VandrelCandidate* Match(const STUNMessage& answer, const sockaddr_in& from, uint64_t now,
                            ZString* username);

private:
    struct Check {
        uint8_t transaction[16] = {};
        sockaddr_in destination{};
        VandrelCandidate* candidate = nullptr;
        uint64_t sent = 0;
        // A std::string, not a ZString: an empty one allocates nothing, and every session makes 256 slots.
        std::string username;
    };
    std::array<Check, kRemembered> checks_{};
    int next_ = 0;
};

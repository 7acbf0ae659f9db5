#pragma once

#include "VandrelCandidate.h"

#include <string>
#include <vector>

/// The own candidate of a call's audio or video socket: what is announced to the peer, the addresses the
/// socket can be reached at, and whether the peer answers checks that carry its user name.
///
/// Its user name and password are 16 characters: four letters and twelve upper-case hexadecimal digits
/// drawn from the kernel's generator. The user name is all that binds a peer's check to this call, so it
/// must not be guessable.
class VandrelMYCandidate : public VandrelCandidate {
public:
    /// A candidate with the given address and port, user name "INIT…" and password "PASS…", created_time
    /// and last_sent_time now, then valid.
    VandrelMYCandidate(const ZString& address, const ZString& port, const ZString& protocol,
                       const ZString& preference, const ZString& type, const ZString& network,
                       const ZString& generation, uint64_t now);

    /// prefix (four letters: "INIT", "PASS", "AUDI", "VIDE") followed by twelve random upper-case
    /// hexadecimal digits.
    static ZString MakeOwnName(const char* prefix);

    std::vector<std::string> local_addresses;
    ZString local_port;
    uint64_t last_sent_time = 0;
    int valid = 0;
    /// 1 when a check that carried its user name was answered, 2 when that is more than 5 s ago.
    int answer_state = 0;
    uint64_t answered_time = 0;
};

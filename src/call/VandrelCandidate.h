#pragma once

#include "base/ZString.h"

#include <cstdint>
#include <netinet/in.h>

/// One transport candidate: where a peer says it can be reached (its candidates stanzas, or learnt from a
/// check it sent), and how it has answered our checks since. Own candidates are `VandrelMYCandidate`s.
///
/// The texts are kept as announced; `GetDestination` tells whether the endpoint is one a client may send
/// to, and nothing is sent to a candidate for which it says no.
/// Thread: no lock of its own; the owning session's mutex guards it.
class VandrelCandidate {
public:
    /// availability values.
    static constexpr int kNew = 0;
    static constexpr int kAvailable = 1;    ///< answered within the last 5 s
    static constexpr int kNotAnswered = 2;  ///< not answered (or not udp)
    static constexpr int kAnsweredWithError = 3;

    /// All texts copied; c_generation is the generation text's leading number; created_time is now
    /// (engine microseconds); last_ping_time, availability and last_answer_time start at 0.
    VandrelCandidate(const ZString& protocol, const ZString& preference, const ZString& username,
                     const ZString& password, const ZString& type, const ZString& network,
                     const ZString& generation, const ZString& address, const ZString& port, uint64_t now);
    virtual ~VandrelCandidate() = default;

    /// The endpoint when a client may send there: c_address a dotted quad, c_port decimal in 1..65535, the
    /// address unicast (not 0.0.0.0, broadcast or multicast), and loopback (127.0.0.0/8) only when
    /// allowLoopback or once the candidate was heard from. False otherwise, out untouched.
    bool GetDestination(bool allowLoopback, sockaddr_in* out) const;
    bool IsSendable(bool allowLoopback) const;
    /// Whether a connectivity check goes to this candidate now, and where: not for a candidate that is not
    /// udp (which is marked not answered here), nor one that answered with an error, nor one without a
    /// sendable endpoint.
    bool CheckDestination(bool allowLoopback, sockaddr_in* out);

    ZString c_type;
    ZString c_protocol;
    ZString c_preference;
    ZString c_username;
    ZString c_password;
    ZString c_network;
    ZString c_address;
    ZString c_port;
    ZString stun_address;
    ZString stun_port;
    ZString relay_address;
    ZString relay_port;
    uint64_t created_time = 0;
    uint64_t last_ping_time = 0;
    int c_generation = 0;
    int availability = kNew;
    uint64_t last_answer_time = 0;
    /// A check of this call came from exactly this address and port. A peer that merely names a loopback
    /// address could aim our datagrams at a service of this machine; one heard from there is a program of
    /// this machine (no other host can send from loopback) speaking for the call, and is sent to.
    bool heard = false;
};

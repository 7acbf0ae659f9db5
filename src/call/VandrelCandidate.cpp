/*
 * Holds one peer candidate's announced texts and decides, at the moment of sending, whether they
 * give a usable endpoint. CheckDestination applies the protocol and earlier-answer rules, then
 * relies on GetDestination, as IsSendable does, so address rules live in one place.
 */
#include "VandrelCandidate.h"

#include "CallStrings.h"

#include "net/InetAddress.h"

#include <arpa/inet.h>

VandrelCandidate::VandrelCandidate(const ZString& protocol, const ZString& preference,
                                   const ZString& username, const ZString& password, const ZString& type,
                                   const ZString& network, const ZString& generation, const ZString& address,
                                   const ZString& port, uint64_t now)
    : c_type(type),
      c_protocol(protocol),
      c_preference(preference),
      c_username(username),
      c_password(password),
      c_network(network),
      c_address(address),
      c_port(port),
      created_time(now),
      c_generation(quorvalen::leadingIntOf(generation)) {}

bool VandrelCandidate::GetDestination(bool allowLoopback, sockaddr_in* out) const {
    sockaddr_in candidate{};
    candidate.sin_family = AF_INET;
    // Parsing fills a local copy, so a failure at any step leaves the caller's out as it was.
    if (!inetaddress::ParseDottedQuad(c_address.c_str(), &candidate.sin_addr) ||
        !inetaddress::ParsePort(c_port.c_str(), &candidate.sin_port) ||
        !inetaddress::IsUnicastTarget(candidate)) {
        return false;
    }
    if (!allowLoopback && !heard && (ntohl(candidate.sin_addr.s_addr) >> 24) == 127) {
        return false;
    }
    *out = candidate;
    return true;
}

bool VandrelCandidate::IsSendable(bool allowLoopback) const {
    sockaddr_in ignored{};
    return GetDestination(allowLoopback, &ignored);
}

bool VandrelCandidate::CheckDestination(bool allowLoopback, sockaddr_in* out) {
    if (!c_protocol.EqualsNoCase("udp")) {
        // This overwrites whatever availability was there, even an earlier error answer.
        availability = kNotAnswered;
        return false;
    }
    return availability != kAnsweredWithError && GetDestination(allowLoopback, out);
}

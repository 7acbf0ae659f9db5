/*
 * Converts between text and socket addresses, keeping `sockaddr_in` fields in network order and
 * turning them to host order only to inspect or print them. `Resolve` tries a dotted quad before
 * it asks getaddrinfo, which may block.
 */
#include "InetAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>

namespace inetaddress {

bool ParseDottedQuad(const char* text, in_addr* out) {
    return text != nullptr && out != nullptr && inet_pton(AF_INET, text, out) == 1;
}

bool Resolve(const char* host, sockaddr_in* out) {
    if (host == nullptr || out == nullptr || *host == '\0') {
        return false;
    }
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    if (ParseDottedQuad(host, &out->sin_addr)) {
        return true;
    }
    // IPv4 results only, so the cast to `sockaddr_in` below holds.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || result == nullptr) {
        return false;
    }
    out->sin_addr = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr;
    freeaddrinfo(result);
    return true;
}

bool ParsePort(const char* text, in_port_t* out) {
    if (text == nullptr || *text == '\0' || out == nullptr) {
        return false;
    }
    long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        // Stops at a seventh character, so the value stays below 1000000 and cannot overflow.
        // Leading zeros pass: "0080" gives 80.
        if (*p < '0' || *p > '9' || p - text > 5) {
            return false;
        }
        value = value * 10 + (*p - '0');
    }
    if (value < 1 || value > 65535) {
        return false;
    }
    *out = htons(static_cast<uint16_t>(value));
    return true;
}

bool IsUnicastTarget(const sockaddr_in& address) {
    // The INADDR constants and IN_MULTICAST expect host order.
    uint32_t host = ntohl(address.sin_addr.s_addr);
    return address.sin_family == AF_INET && address.sin_port != 0 && host != INADDR_ANY &&
           host != INADDR_BROADCAST && !IN_MULTICAST(host);
}

std::string Format(const sockaddr_in& address) {
    uint32_t host = ntohl(address.sin_addr.s_addr);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", host >> 24, (host >> 16) & 0xFF, (host >> 8) & 0xFF,
                  host & 0xFF);
    return text;
}

int PortOf(const sockaddr_in& address) {
    return ntohs(address.sin_port);
}

bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
    // Compared field by field, since the padding in `sockaddr_in` may differ between equal
    // addresses.
    return a.sin_family == b.sin_family && a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

}  // namespace inetaddress

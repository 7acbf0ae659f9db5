/*
 * Tests an address by its leading bits.
 */
#include "PrivateAddress.h"

#include "net/InetAddress.h"

#include <arpa/inet.h>
#include <cstdint>

bool IsPrivateAddress(const ZString& address) {
    in_addr parsed{};
    if (!inetaddress::ParseDottedQuad(address.c_str(), &parsed)) {
        return false;
    }
    // Host order puts the first octet on top: 172.20.x.x starts 0xAC14, and >> 20 leaves 0xAC1.
    const uint32_t a = ntohl(parsed.s_addr);
    return (a >> 16) == 0xC0A8 || (a >> 24) == 127 || (a >> 24) == 10 || (a >> 20) == 0xAC1;
}

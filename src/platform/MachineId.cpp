#include "MachineId.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <string>
#include <sys/socket.h>

namespace quorvalen {

namespace {

std::string lowerHex(const unsigned char* bytes, int count) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace

String computeMachineId() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return String();
    }
    String id;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        const int length = link->sll_halen;
        if (length > 0 && length <= static_cast<int>(sizeof link->sll_addr)) {
            id = String(lowerHex(link->sll_addr, length).c_str());
            break;
        }
    }
    freeifaddrs(list);
    return id;
}

}  // namespace quorvalen

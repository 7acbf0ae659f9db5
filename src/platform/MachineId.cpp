/*
 * Walks the system's interface list, turns the first usable hardware address into hex text and
 * frees the list on the way out.
 */
#include "MachineId.h"

#include "base/HexText.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <string>
#include <sys/socket.h>

namespace quorvalen {

String computeMachineId() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return String();
    }
    String id;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An entry may have no address at all, so null is tested before the family. Only AF_PACKET
        // entries can be read as sockaddr_ll below.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        const int length = link->sll_halen;
        if (length > 0 && length <= static_cast<int>(sizeof link->sll_addr)) {
            id = hexString(link->sll_addr, length);
            break;
        }
    }
    freeifaddrs(list);
    return id;
}

}  // namespace quorvalen

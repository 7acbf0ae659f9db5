#include "app/RosterElement.h"

#include "xmpp/JidClassification.h"

#include <algorithm>

namespace quorvalen {

namespace {

int showBonus(int show) {
    switch (show) {
        case 4:
            return 900;
        case 1:
            return 800;
        case 2:
            return 700;
        case 3:
            return 600;
        case 5:
            return 500;
        default:
            return 0;
    }
}

long long orderKey(const StatusInfo& info) {
    // 64-bit, so extreme priorities neither wrap nor tie.
    return static_cast<long long>(info.priority) * 1000 + showBonus(info.show);
}

String callJid(const RosterElement* contact, bool StatusInfo::*flag, bool RosterElement::*ownFlag) {
    if (contact == nullptr) {
        return String();
    }
    const Vector<StatusInfo> list = sortedResources(contact);
    if (list.empty()) {
        return contact->*ownFlag ? contact->fullJid : String();
    }
    for (int i = list.count() - 1; i >= 0; --i) {
        if (list[i].*flag) {
            return list[i].jid;
        }
    }
    // The gateway takes a voice call at any of its users' resources; one that says so is taken first.
    const bool gateway = contact->network == network::kTelephone || contact->network == network::kGateway;
    return gateway && flag == &StatusInfo::voice ? list.back().jid : String();
}

}  // namespace

bool operator<(const StatusInfo& a, const StatusInfo& b) {
    const long long ka = orderKey(a);
    const long long kb = orderKey(b);
    if (ka != kb) {
        return ka < kb;
    }
    if (a.seenAt != b.seenAt) {
        return a.seenAt < b.seenAt;
    }
    return a.order < b.order;
}

Vector<StatusInfo> sortedResources(const RosterElement* contact) {
    Vector<StatusInfo> list;
    if (contact == nullptr || contact->resources == nullptr) {
        return list;
    }
    int position = 0;
    for (const auto& [key, info] : *contact->resources) {
        list.push_back(info);
        list.back().order = position++;
    }
    // Keys are unique by `order`, so a plain sort gives the one order.
    std::sort(list.begin(), list.end());
    return list;
}

String voiceJid(const RosterElement* contact) {
    return callJid(contact, &StatusInfo::voice, &RosterElement::voice);
}

String videoJid(const RosterElement* contact) {
    return callJid(contact, &StatusInfo::video, &RosterElement::video);
}

}  // namespace quorvalen

#pragma once

#include "base/String.h"

namespace quorvalen {

/// One service-discovery item: jid, name and node, in that order. Copied by value.
struct DiscoItem {
    DiscoItem() = default;
    DiscoItem(const String& first, const String& second, const String& third)
        : jid(first), name(second), node(third) {}

    String jid;
    String name;
    String node;

    friend bool operator==(const DiscoItem&, const DiscoItem&) = default;
};

/// One service-discovery identity: category, type and name, in that order. Copied by value.
struct DiscoIdentity {
    DiscoIdentity() = default;
    DiscoIdentity(const String& first, const String& second, const String& third)
        : category(first), type(second), name(third) {}

    String category;
    String type;
    String name;

    friend bool operator==(const DiscoIdentity&, const DiscoIdentity&) = default;
};

}  // namespace quorvalen

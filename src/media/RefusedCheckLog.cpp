/*
 * Limits log lines per source address and for all addresses together. Refused finds or creates the
 * source's entry and asks for shared budget only when the source's own limit allows a line, so a
 * source over its limit uses up nothing the others need. Checks left out are counted in the entry
 * and reported with its next logged line, unless the entry is replaced first.
 */
#include "RefusedCheckLog.h"

#include "base/SaturatingAdd.h"

RefusedCheckLog::Verdict RefusedCheckLog::Refused(uint32_t address, uint64_t now) {
    Source& source = sourceOf(address, now);
    source.lastSeen = now;
    const bool due = source.logged < kBurst || now - source.lastLogged >= kInterval;
    if (!due || !takeBudget(now)) {
        AddSaturating(source.skipped, int64_t{1});
        return {};
    }
    Verdict verdict{true, source.skipped};
    source.skipped = 0;
    if (source.logged < kBurst) {
        ++source.logged;
    }
    source.lastLogged = now;
    return verdict;
}

RefusedCheckLog::Source& RefusedCheckLog::sourceOf(uint32_t address, uint64_t now) {
    Source* oldest = &sources_[0];
    for (Source& source : sources_) {
        if (source.used && source.address == address) {
            return source;
        }
        // Entries fill from the front and are never released, so the address cannot be stored
        // beyond the first unused one.
        if (!source.used) {
            oldest = &source;
            break;
        }
        if (source.lastSeen < oldest->lastSeen) {
            oldest = &source;
        }
    }
    *oldest = Source{address, true, 0, 0, now, 0};
    return *oldest;
}

bool RefusedCheckLog::takeBudget(uint64_t now) {
    // An interval starts with the first request after the previous one ran out, not on a fixed
    // grid.
    if (!intervalStarted_ || now - intervalStart_ >= kInterval) {
        intervalStarted_ = true;
        intervalStart_ = now;
        loggedInInterval_ = 0;
    }
    if (loggedInInterval_ >= kPerInterval) {
        return false;
    }
    ++loggedInInterval_;
    return true;
}
